#include "lumo/io/bmp/bmp_io.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "lumo/exceptions.h"
#include "lumo/io/bmp/bmp_header.h"
#include "lumo/io/bmp/bmp_reader.h"
#include "lumo/grey_rows.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace BMP {

std::unique_ptr<RowSource> open_reader(std::istream& in) {
    return std::unique_ptr<RowSource>(new Internal::bmp_in(in));
}

template <class T, int channels>
struct BMPWriter;

template <>
struct BMPWriter<unsigned char, 1> {
    static void write(const BasicImage<unsigned char>& image, std::ostream& out) {
        const int width = image.size().x;
        write_bmp_header(width, image.size().y, 1, out);
        const int pad = width % 4 == 0 ? 0 : 4 - width % 4;
        const char zeros[4] = {};
        for (int y = image.size().y - 1; y >= 0; --y) {
            out.write(reinterpret_cast<const char*>(image[y]), width);
            if (pad != 0) out.write(zeros, pad);
        }
    }
};

template <>
struct BMPWriter<Rgb<unsigned char>, 3> {
    static void write(const BasicImage<Rgb<unsigned char>>& image, std::ostream& out) {
        const int width = image.size().x;
        write_bmp_header(width, image.size().y, 3, out);

        // One row buffer for all rows; the padding at its end stays zero.
        const unsigned long pixels = static_cast<unsigned long>(width);
        const unsigned long row_size = (3 * pixels + 3) / 4 * 4;
        std::unique_ptr<Rgb<unsigned char>[]> row(new Rgb<unsigned char>[pixels + 1]);
        std::fill_n(reinterpret_cast<unsigned char*>(row.get()), 3 * (pixels + 1), 0);
        for (int y = image.size().y - 1; y >= 0; --y) {
            Pixel::ConvertPixels<Rgb<unsigned char>, Rgb<unsigned char>,
                                 Pixel::GenericConversion<Rgb<unsigned char>, Rgb<unsigned char>, 3, 3>>::convert(image[y], row.get(), pixels);
            for (unsigned long x = 0; x < pixels; ++x) std::swap(row[x].red, row[x].blue);
            out.write(reinterpret_cast<const char*>(row.get()), static_cast<std::streamsize>(row_size));
        }
    }
};

template <class T>
void readBMP(Image<T>& image, std::istream& in) {
    Internal::bmp_in reader(in);
    image.resize(ImageRef(reader.x_size(), reader.y_size()));
    read_grey(reader, image);
}

template <class T>
void writeBMP(const BasicImage<T>& image, std::ostream& out) {
    BMPWriter<T, std::is_same<T, unsigned char>::value ? 1 : 3>::write(image, out);
}

template void readBMP<unsigned char>(Image<unsigned char>&, std::istream&);
template void writeBMP<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeBMP<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace BMP
}  // namespace Lumo
