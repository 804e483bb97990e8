#include "lumo/io/jpeg/jpeg_io.h"

#include "lumo/grey_rows.h"
#include "lumo/io/jpeg/jpeg_decoder.h"
#include "lumo/io/jpeg/jpeg_encoder.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace JPEG {

std::unique_ptr<RowSource> open_reader(std::istream& in) { return std::unique_ptr<RowSource>(new jpeg_in(in)); }

template <class T>
void readJPEG(Image<T>& image, std::istream& in) {
    jpeg_in reader(in);
    image.resize(ImageRef(reader.x_size(), reader.y_size()));
    read_grey(reader, image);
}

template <class T, class S>
struct JPEGWriter;

template <>
struct JPEGWriter<unsigned char, unsigned char> {
    static void write(const BasicImage<unsigned char>& image, std::ostream& out) {
        jpeg_encoder encoder(out, image.size().x, image.size().y, 1, "");
        encoder.write_pixel_lines(image.data(), static_cast<unsigned long>(image.size().y));
    }
};

// Rgb<unsigned char> is packed red, green, blue: libjpeg's RGB row layout.
template <>
struct JPEGWriter<Rgb<unsigned char>, Rgb<unsigned char>> {
    static void write(const BasicImage<Rgb<unsigned char>>& image, std::ostream& out) {
        jpeg_encoder encoder(out, image.size().x, image.size().y, 3, "");
        encoder.write_pixel_lines(reinterpret_cast<const unsigned char*>(image.data()),
                                  static_cast<unsigned long>(image.size().y));
    }
};

template <class T>
void writeJPEG(const BasicImage<T>& image, std::ostream& out) {
    JPEGWriter<T, T>::write(image, out);
}

template void readJPEG<unsigned char>(Image<unsigned char>&, std::istream&);
template void writeJPEG<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeJPEG<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace JPEG
}  // namespace Lumo
