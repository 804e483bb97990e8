#include "lumo/io/image_io.h"

#include <fstream>

#include "lumo/exceptions.h"
#include "lumo/io/bmp/bmp_io.h"
#include "lumo/grey_rows.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/png/png_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/tiff/tiff_io.h"
#include "lumo/io/webp/webp_io.h"

namespace Lumo {

namespace {

// One row per format: a new format is its folder and one row here.
struct ImageFormat {
    int first_byte;
    std::unique_ptr<RowSource> (*open)(std::istream&);
};

const ImageFormat image_formats[] = {
    {'P', PNM::open_reader},
    {0xFF, JPEG::open_reader},
    {'I', TIFF::open_reader},
    {'B', BMP::open_reader},
    {0x89, PNG::open_reader},
    {'R', WEBP::open_reader},
    {'M', TIFF::open_reader},
};

}  // namespace

std::unique_ptr<RowSource> open_image_reader(std::istream& in) {
    if (!in.good()) {
        const std::ifstream* file = dynamic_cast<const std::ifstream*>(&in);
        if (file != nullptr && !file->is_open()) throw Exceptions::Image_IO::IfstreamNotOpen();
        throw Exceptions::Image_IO::EofBeforeImage();
    }
    const int first = in.peek();
    if (!in.good()) throw Exceptions::Image_IO::EofBeforeImage();

    for (const ImageFormat& format : image_formats)
        if (format.first_byte == first) return format.open(in);
    throw Exceptions::Image_IO::UnsupportedImageType();
}

template <class T>
void img_load(Image<T>& image, std::istream& in) {
    const std::unique_ptr<RowSource> reader = open_image_reader(in);
    image.resize(ImageRef(reader->x_size(), reader->y_size()));
    read_grey(*reader, image);
}

template void img_load<unsigned char>(Image<unsigned char>&, std::istream&);

void img_load(Image<unsigned char>& grey, Image<Rgb<unsigned char>>& colour, std::istream& in) {
    const std::unique_ptr<RowSource> reader = open_image_reader(in);
    grey.resize(ImageRef(reader->x_size(), reader->y_size()));
    read_grey_and_colour(*reader, grey, colour);
}

}  // namespace Lumo
