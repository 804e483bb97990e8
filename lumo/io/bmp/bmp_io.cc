#include "lumo/io/bmp/bmp_io.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "lumo/exceptions.h"
#include "lumo/io/bmp/bmp_header.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace BMP {

using Internal::fail;

namespace {

// A seekable stream tells how much data is left, so a small file that
// declares a huge image is refused before the image is allocated. A pipe
// cannot tell; there the rows are read one by one into an image whose
// untouched pages cost nothing, and the first missing row refuses the file.
void refuse_if_shorter_than(std::istream& in, unsigned long long needed) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return;
    in.seekg(0, std::ios::end);
    if (in.fail()) {
        in.clear();
        return;
    }
    const std::streampos end = in.tellg();
    in.seekg(here);
    // Devices without a size report an end before the current position.
    if (end < here) return;
    if (static_cast<unsigned long long>(end - here) < needed) fail("BMP file ends inside its pixel rows");
}

// Reads forward over the bytes between the palette and the rows, so that a
// pipe works as well as a file.
void skip_to_rows(std::istream& in, unsigned long long gap) {
    if (gap == 0) return;
    in.ignore(static_cast<std::streamsize>(gap));
    if (static_cast<unsigned long long>(in.gcount()) != gap) fail("BMP file ends before its pixel rows");
}

void read_row(std::istream& in, void* row, unsigned long stride) {
    in.read(static_cast<char*>(row), static_cast<std::streamsize>(stride));
    if (static_cast<unsigned long>(in.gcount()) != stride) fail("BMP file ends inside its pixel rows");
}

// Stored rows run from the bottom of the picture up, unless the stored
// height was negative.
int image_row(const BMPHeader& header, int stored_row) {
    return header.top_down ? stored_row : header.rows - 1 - stored_row;
}

// An index past a short palette names no colour.
void check_indices(const unsigned char* row, int width, int palette_entries) {
    if (palette_entries == 256) return;
    unsigned char highest = 0;
    for (int x = 0; x < width; ++x) highest = row[x] > highest ? row[x] : highest;
    if (highest >= palette_entries)
        fail("BMP pixel index " + std::to_string(highest) + " is past the palette of " +
             std::to_string(palette_entries) + " colours");
}

}  // namespace

template <class T, int channels>
struct BMPReader;

template <>
struct BMPReader<unsigned char, 1> {
    static void read(Image<unsigned char>& image, std::istream& in, const BMPHeader& header) {
        const int entries = header.palette_entries;
        unsigned char stored[4 * 256];
        in.read(reinterpret_cast<char*>(stored), 4 * entries);
        if (in.gcount() != 4 * entries) fail("BMP file ends inside its palette");

        // Entries are blue, green, red and an unused byte. A palette whose
        // entry i is grey level i lets the indices stand for themselves.
        Rgb<unsigned char> palette[256];
        bool identity = true;
        for (int i = 0; i < entries; ++i) {
            const unsigned char* e = stored + 4 * i;
            palette[i] = Rgb<unsigned char>(e[2], e[1], e[0]);
            identity = identity && e[0] == i && e[1] == i && e[2] == i;
        }
        skip_to_rows(in, header.gap);

        const int width = header.width;
        // Left uninitialised: from a pipe, a huge declared width must not
        // cost memory before its data arrives.
        std::unique_ptr<unsigned char[]> row(new unsigned char[header.stride]);
        if (identity) {
            for (int r = 0; r < header.rows; ++r) {
                read_row(in, row.get(), header.stride);
                check_indices(row.get(), width, entries);
                Pixel::ConvertPixels<unsigned char, unsigned char,
                                     Pixel::GenericConversion<unsigned char, unsigned char, 1, 1>,
                                     true>::convert(row.get(), image[image_row(header, r)],
                                                    static_cast<unsigned long>(width));
            }
            return;
        }

        unsigned char grey[256];
        Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char, Pixel::CIE<Rgb<unsigned char>, unsigned char>,
                             true>::convert(palette, grey, static_cast<unsigned long>(entries));
        for (int r = 0; r < header.rows; ++r) {
            read_row(in, row.get(), header.stride);
            check_indices(row.get(), width, entries);
            unsigned char* to = image[image_row(header, r)];
            for (int x = 0; x < width; ++x) to[x] = grey[row[x]];
        }
    }
};

template <>
struct BMPReader<unsigned char, 3> {
    static void read(Image<unsigned char>& image, std::istream& in, const BMPHeader& header) {
        skip_to_rows(in, header.gap);
        const unsigned long width = static_cast<unsigned long>(header.width);
        // Room for the stride: 3 x width bytes and up to 3 padding bytes.
        std::unique_ptr<Rgb<unsigned char>[]> row(new Rgb<unsigned char>[width + 1]);
        for (int r = 0; r < header.rows; ++r) {
            read_row(in, row.get(), header.stride);
            // Stored as blue, green, red.
            for (unsigned long x = 0; x < width; ++x) std::swap(row[x].red, row[x].blue);
            Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char, Pixel::CIE<Rgb<unsigned char>, unsigned char>,
                                 true>::convert(row.get(), image[image_row(header, r)], width);
        }
    }
};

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
                                 Pixel::GenericConversion<Rgb<unsigned char>, Rgb<unsigned char>, 3, 3>,
                                 true>::convert(image[y], row.get(), pixels);
            for (unsigned long x = 0; x < pixels; ++x) std::swap(row[x].red, row[x].blue);
            out.write(reinterpret_cast<const char*>(row.get()), static_cast<std::streamsize>(row_size));
        }
    }
};

template <class T>
void readBMP(Image<T>& image, std::istream& in) {
    const BMPHeader header = read_bmp_header(in);
    refuse_if_shorter_than(in, header.remaining_bytes);
    image.resize(ImageRef(header.width, header.rows));
    if (header.channels == 1)
        BMPReader<T, 1>::read(image, in, header);
    else
        BMPReader<T, 3>::read(image, in, header);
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
