/*
 * Joins libjpeg's decoder and encoder to the library's row interfaces; the whole-image functions
 * run on the same classes, so both ways in give the same pixels.
 */
#include "lumo/io/jpeg/jpeg_io.h"

#include "lumo/grey_rows.h"
#include "lumo/io/jpeg/jpeg_decoder.h"
#include "lumo/io/jpeg/jpeg_encoder.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace JPEG {

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    return std::unique_ptr<RowSource>(new jpeg_in(in, limits));
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

template <class T>
void readJPEG(Image<T>& image, std::istream& in) {
    jpeg_in reader(in);
    // The image is resized once the reader exists, so an exception from the reader's constructor
    // leaves it as it was.
    image.resize(ImageRef(reader.x_size(), reader.y_size()));
    read_grey(reader, image);
}

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels) {
    return std::unique_ptr<RowWriter>(new jpeg_encoder(out, size.x, size.y, channels, ""));
}

// Rgb<unsigned char> is packed red, green, blue: libjpeg's RGB row layout.
template <class T>
void writeJPEG(const BasicImage<T>& image, std::ostream& out) {
    // The byte size of a pixel serves as its channel count, 1 for unsigned char and 3 for
    // Rgb<unsigned char>, which holds just for one-byte samples.
    write_all_rows(*open_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

template void readJPEG<unsigned char>(Image<unsigned char>&, std::istream&);
template void writeJPEG<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeJPEG<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace JPEG
}  // namespace Lumo
