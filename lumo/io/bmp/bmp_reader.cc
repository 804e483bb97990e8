#include "lumo/io/bmp/bmp_reader.h"

#include <algorithm>
#include <climits>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/shared/packed_indices.h"
#include "lumo/io/shared/stream_size.h"

namespace Lumo {
namespace BMP {
namespace Internal {

namespace {

// A seekable stream tells how much data is left, so a small file that
// declares a huge image is refused before the image is allocated. A pipe
// cannot tell; there the rows are read one by one, and the first missing row
// refuses the file. Returns whether the size was known.
bool refuse_if_shorter_than(std::istream& in, unsigned long long needed) {
    unsigned long long left = 0;
    if (!stream_bytes_left(in, left)) return false;
    if (left < needed) fail("BMP file ends inside its pixel rows");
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

}  // namespace

bmp_in::bmp_in(std::istream& in, const ReadLimits& limits)
    : stream(in),
      header(read_bmp_header(in)),
      indices_are_grey(false),
      seek_rows(false),
      band_rows(1),
      band_first(header.rows),
      rows_delivered(0) {
    const bool sized = refuse_if_shorter_than(in, header.remaining_bytes);

    if (indexed()) {
        const int entries = header.palette_entries;
        const unsigned entry_size = header.palette_entry_bytes;
        unsigned char entry_bytes[4 * 256];
        const std::streamsize palette_bytes = static_cast<std::streamsize>(entry_size) * entries;
        in.read(reinterpret_cast<char*>(entry_bytes), palette_bytes);
        if (in.gcount() != palette_bytes) fail("BMP file ends inside its palette");
        // Entries are blue, green, red (and an unused byte, but for OS/2). A
        // palette whose entry i is grey level i lets the indices stand for
        // themselves.
        indices_are_grey = true;
        for (int i = 0; i < entries; ++i) {
            const unsigned char* e = entry_bytes + entry_size * static_cast<unsigned>(i);
            palette[i] = Rgb<unsigned char>(e[2], e[1], e[0]);
            indices_are_grey = indices_are_grey && e[0] == i && e[1] == i && e[2] == i;
        }
    }
    skip_to_rows(in, header.gap);
    // A delivered row, up to three bytes a pixel for one or two stored, must
    // stay within the sizes the stored rows are held to.
    if (static_cast<unsigned long long>(header.width) * static_cast<unsigned>(channels()) > INT_MAX)
        fail("BMP image too large: " + std::to_string(header.width) + " x " + std::to_string(header.rows));

    const unsigned long width = static_cast<unsigned long>(header.width);
    if (header.encoding == Encoding::Rle8 || header.encoding == Encoding::Rle4) {
        rle.reset(new bmp_rle_rows(in, header, limits.allowance_scale));
        indices.reset(new unsigned char[width]);
        return;
    }
    if (header.encoding == Encoding::BitFields) channel_masks.reset(new channel_decoder(header.masks, header.bits_per_pixel));
    if (header.encoding == Encoding::Indexed && header.bits_per_pixel < 8) indices.reset(new unsigned char[width]);

    seek_rows = sized && !header.top_down;
    if (seek_rows) first_row = in.tellg();
    // Bands of about 64 KB keep the seeks few and the rows in cache.
    if (seek_rows)
        band_rows = static_cast<int>(
            std::max(1UL, std::min<unsigned long>(static_cast<unsigned long>(header.rows), (1UL << 16) / header.stride)));
    else if (!header.top_down)
        band_rows = header.rows;
    // Bottom-up rows from a pipe are all held before the first is delivered.
    if (header.stride * static_cast<unsigned long long>(band_rows) > INT_MAX)
        fail("BMP image too large: " + std::to_string(header.width) + " x " + std::to_string(header.rows));
    // Left uninitialised: from a pipe, a huge declared width must not cost
    // memory before its data arrives.
    stored.reset(new unsigned char[header.stride * static_cast<unsigned long>(band_rows)]);
}

bool bmp_in::indexed() const {
    return header.encoding == Encoding::Indexed || header.encoding == Encoding::Rle8 ||
           header.encoding == Encoding::Rle4;
}

void bmp_in::read_stored_rows(unsigned char* rows, int count) {
    const unsigned long bytes = header.stride * static_cast<unsigned long>(count);
    stream.read(reinterpret_cast<char*>(rows), static_cast<std::streamsize>(bytes));
    if (static_cast<unsigned long>(stream.gcount()) != bytes) fail("BMP file ends inside its pixel rows");
}

const unsigned char* bmp_in::next_stored_row() {
    const int stored_index = header.rows - 1 - rows_delivered;
    if (rle) {
        rle->stored_row(stored_index, indices.get());
        return indices.get();
    }
    if (header.top_down) {
        read_stored_rows(stored.get(), 1);
        return stored.get();
    }
    if (stored_index < band_first) {
        // The band that ends with this row. From a pipe the band is the
        // whole file, read in one go on the first call.
        band_first = std::max(0, stored_index - band_rows + 1);
        if (seek_rows) stream.seekg(first_row + static_cast<std::streamoff>(band_first * header.stride));
        read_stored_rows(stored.get(), stored_index - band_first + 1);
    }
    return stored.get() + static_cast<unsigned long>(stored_index - band_first) * header.stride;
}

void bmp_in::deliver_indices(const unsigned char* row, unsigned char* data) const {
    const int width = header.width;
    check_indices(row, width, header.palette_entries);
    if (indices_are_grey) {
        std::copy(row, row + width, data);
        return;
    }
    for (int x = 0; x < width; ++x, data += 3) {
        const Rgb<unsigned char>& colour = palette[row[x]];
        data[0] = colour.red;
        data[1] = colour.green;
        data[2] = colour.blue;
    }
}

void bmp_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (rows > static_cast<unsigned long>(header.rows - rows_delivered))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    const unsigned long row_samples = static_cast<unsigned long>(header.width) * static_cast<unsigned long>(channels());
    for (unsigned long r = 0; r < rows; ++r, ++rows_delivered, data += row_samples) {
        const unsigned char* row = next_stored_row();
        switch (header.encoding) {
            case Encoding::Indexed:
                if (header.bits_per_pixel < 8) {
                    unpack_indices(row, header.width, header.bits_per_pixel, indices.get());
                    row = indices.get();
                }
                deliver_indices(row, data);
                break;
            case Encoding::Rle8:
            case Encoding::Rle4: deliver_indices(row, data); break;
            case Encoding::Bgr: bgr_to_rgb(row, header.width, data); break;
            case Encoding::BitFields: channel_masks->to_rgb(row, header.width, data); break;
        }
    }
}

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
