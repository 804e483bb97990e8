#include "lumo/io/bmp/bmp_reader.h"

#include <algorithm>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/pixel_conversion.h"

namespace Lumo {
namespace BMP {
namespace Internal {

namespace {

// A seekable stream tells how much data is left, so a small file that
// declares a huge image is refused before the image is allocated. A pipe
// cannot tell; there the rows are read one by one, and the first missing row
// refuses the file. Returns whether the size was known.
bool refuse_if_shorter_than(std::istream& in, unsigned long long needed) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return false;
    in.seekg(0, std::ios::end);
    if (in.fail()) {
        in.clear();
        return false;
    }
    const std::streampos end = in.tellg();
    in.seekg(here);
    // Devices without a size report an end before the current position.
    if (end < here) return false;
    if (static_cast<unsigned long long>(end - here) < needed) fail("BMP file ends inside its pixel rows");
    return true;
}

// Reads forward over the bytes between the palette and the rows, so that a
// pipe works as well as a file.
void skip_to_rows(std::istream& in, unsigned long long gap) {
    if (gap == 0) return;
    in.ignore(static_cast<std::streamsize>(gap));
    if (static_cast<unsigned long long>(in.gcount()) != gap) fail("BMP file ends before its pixel rows");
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

// Stored as blue, green, red. Distinct buffers let the compiler vectorise.
void swap_blue_and_red(const unsigned char* __restrict from, unsigned char* __restrict to, unsigned long pixels) {
    for (unsigned long i = 0; i < 3 * pixels; i += 3) {
        to[i] = from[i + 2];
        to[i + 1] = from[i + 1];
        to[i + 2] = from[i];
    }
}

}  // namespace

bmp_in::bmp_in(std::istream& in)
    : stream(in),
      header(read_bmp_header(in)),
      seek_rows(false),
      band_rows(1),
      band_first(header.rows),
      rows_delivered(0) {
    const bool sized = refuse_if_shorter_than(in, header.remaining_bytes);

    if (header.channels == 1) {
        const int entries = header.palette_entries;
        unsigned char entry_bytes[4 * 256];
        in.read(reinterpret_cast<char*>(entry_bytes), 4 * entries);
        if (in.gcount() != 4 * entries) fail("BMP file ends inside its palette");
        // Entries are blue, green, red and an unused byte. A palette whose
        // entry i is grey level i lets the indices stand for themselves; any
        // other gives each index the grey of its colour. Grey rows keep the
        // row buffers at a byte a pixel, however wide a file claims to be.
        Rgb<unsigned char> palette[256];
        bool identity = true;
        for (int i = 0; i < entries; ++i) {
            const unsigned char* e = entry_bytes + 4 * i;
            palette[i] = Rgb<unsigned char>(e[2], e[1], e[0]);
            identity = identity && e[0] == i && e[1] == i && e[2] == i;
        }
        for (int i = 0; i < 256; ++i) grey_of_index[i] = static_cast<unsigned char>(i);
        if (!identity)
            Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char, Pixel::CIE<Rgb<unsigned char>, unsigned char>>::convert(
                palette, grey_of_index, static_cast<unsigned long>(entries));
    }
    skip_to_rows(in, header.gap);

    seek_rows = sized && !header.top_down;
    if (seek_rows) first_row = in.tellg();
    // Bands of about 64 KB keep the seeks few and the rows in cache.
    if (seek_rows)
        band_rows = static_cast<int>(
            std::max(1UL, std::min<unsigned long>(static_cast<unsigned long>(header.rows), (1UL << 16) / header.stride)));
    else if (!header.top_down) band_rows = header.rows;
    // Left uninitialised: from a pipe, a huge declared width must not cost
    // memory before its data arrives.
    stored.reset(new unsigned char[header.stride * static_cast<unsigned long>(band_rows)]);
}

void bmp_in::read_stored_rows(unsigned char* rows, int count) {
    const unsigned long bytes = header.stride * static_cast<unsigned long>(count);
    stream.read(reinterpret_cast<char*>(rows), static_cast<std::streamsize>(bytes));
    if (static_cast<unsigned long>(stream.gcount()) != bytes) fail("BMP file ends inside its pixel rows");
}

const unsigned char* bmp_in::next_stored_row() {
    if (header.top_down) {
        read_stored_rows(stored.get(), 1);
        return stored.get();
    }
    const int stored_index = header.rows - 1 - rows_delivered;
    if (stored_index < band_first) {
        // The band that ends with this row. From a pipe the band is the
        // whole file, read in one go on the first call.
        band_first = std::max(0, stored_index - band_rows + 1);
        if (seek_rows) stream.seekg(first_row + static_cast<std::streamoff>(band_first * header.stride));
        read_stored_rows(stored.get(), stored_index - band_first + 1);
    }
    return stored.get() + static_cast<unsigned long>(stored_index - band_first) * header.stride;
}

void bmp_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (rows > static_cast<unsigned long>(header.rows - rows_delivered))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    const int width = header.width;
    for (unsigned long r = 0; r < rows; ++r, ++rows_delivered) {
        const unsigned char* row = next_stored_row();
        if (header.channels == 1) check_indices(row, width, header.palette_entries);
        if (header.channels == 1) {
            for (int x = 0; x < width; ++x) data[x] = grey_of_index[row[x]];
            data += width;
        } else {
            swap_blue_and_red(row, data, static_cast<unsigned long>(width));
            data += 3 * static_cast<unsigned long>(width);
        }
    }
}

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
