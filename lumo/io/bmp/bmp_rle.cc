#include "lumo/io/bmp/bmp_rle.h"

#include <algorithm>
#include <string>

#include "lumo/io/shared/pixel_budget.h"

namespace Lumo {
namespace BMP {
namespace Internal {

namespace {

const std::size_t read_chunk = 65536;

// What a file's data must pay for, in pixels of the pixel budget, beyond
// its pixels. Every row costs the reader and every output a fixed amount,
// and a few coded bytes (an end of bitmap, deltas) can stand for millions of
// rows; every column widens the rows the band pipeline holds at once (a
// window of them, up to seven bytes a pixel). Each row and each column is
// charged as this many pixels, so that a small file can declare neither
// more rows than a second decodes nor a width whose window takes hundreds
// of MB.
constexpr unsigned long long line_cost_pixels = 64;

std::string at_text(int x, int y) {
    return " at column " + std::to_string(x) + " of stored row " + std::to_string(y);
}

}  // namespace

bmp_rle_rows::bmp_rle_rows(std::istream& in, const BMPHeader& header, unsigned allowance_scale)
    : stream(&in), width(header.width), rows(header.rows), four_bit(header.encoding == Encoding::Rle4) {
    // No coder needs more than 4 bytes a pixel and a row (a delta for every
    // one), so longer data is not an image of this size and is not read on.
    const unsigned long long pixels = static_cast<unsigned long long>(width) * rows;
    longest_data = static_cast<std::size_t>(4 * (pixels + static_cast<unsigned long long>(rows)) + 16);
    walk(0, 0, 0, nullptr);
    stream = nullptr;
    // The end-of-bitmap marker lets a few bytes stand for any number of rows.
    // Sizes are below 2^31, so the sum cannot overflow.
    const unsigned long long work =
        pixels + line_cost_pixels * (static_cast<unsigned long long>(rows) + static_cast<unsigned long long>(width));
    if (!within_pixel_budget(work, data.size(), allowance_scale))
        fail("BMP RLE image of " + std::to_string(width) + " x " + std::to_string(rows) +
             " pixels is too large for the " + std::to_string(data.size()) +
             " bytes after its palette (each row and column counts as " + std::to_string(line_cost_pixels) +
             " pixels more)");
}

void bmp_rle_rows::need(std::size_t offset, std::size_t count) {
    const std::size_t end = offset + count;
    if (end > longest_data)
        fail("BMP RLE data is longer than an image of " + std::to_string(width) + " x " + std::to_string(rows) +
             " pixels can need");
    while (data.size() < end) {
        if (stream == nullptr) fail("BMP RLE data ends early");  // not reached: the first walk read it all
        const std::size_t had = data.size();
        data.resize(had + read_chunk);
        stream->read(reinterpret_cast<char*>(data.data() + had), static_cast<std::streamsize>(read_chunk));
        data.resize(had + static_cast<std::size_t>(stream->gcount()));
        if (data.size() == had) fail("BMP file ends inside its RLE data");
    }
}

void bmp_rle_rows::walk(std::size_t offset, int x, int y, unsigned char* out) {
    const bool scanning = out == nullptr;
    const int target_row = y;
    for (;;) {
        const std::size_t op = offset;
        need(offset, 2);
        const unsigned first = data[offset], second = data[offset + 1];
        offset += 2;

        if (first == 0 && second < 3) {
            if (second == 1) return;  // end of bitmap
            if (second == 0) {        // end of line
                if (y >= rows) fail("BMP RLE end of line past the last row");
                x = 0;
                ++y;
            } else {  // delta: right and up the picture (down the stored rows)
                need(offset, 2);
                const int dx = data[offset], dy = data[offset + 1];
                offset += 2;
                if (y + dy >= rows)
                    fail("BMP RLE delta of " + std::to_string(dx) + ", " + std::to_string(dy) + at_text(x, y) +
                         " moves past the last row of the " + std::to_string(width) + " x " +
                         std::to_string(rows) + " image");
                // Past the right edge it stops at the edge, as runs do.
                x = std::min(width, x + dx);
                y += dy;
            }
            if (!scanning && y != target_row) return;
            continue;
        }

        // A run of `first` pixels of one byte's value, or `second` literal
        // pixels (absolute mode) padded to an even number of bytes.
        const bool literal = first == 0;
        const int count = static_cast<int>(literal ? second : first);
        std::size_t literal_bytes = 0;
        if (literal) {
            literal_bytes = four_bit ? (static_cast<std::size_t>(count) + 1) / 2 : static_cast<std::size_t>(count);
            need(offset, literal_bytes + (literal_bytes & 1));
        }
        if (y >= rows) fail("BMP RLE pixels past the last row");
        // Encoders code rows padded past the right edge; the pixels past it
        // are dropped, as other readers do.
        const int shown = std::min(count, width - x);
        if (scanning) {
            if (entries.empty() || entries.back().row != y) entries.push_back(row_entry{y, op, x});
        } else if (literal) {
            for (int i = 0; i < shown; ++i) {
                const unsigned byte = data[offset + static_cast<std::size_t>(four_bit ? i / 2 : i)];
                out[x + i] = static_cast<unsigned char>(!four_bit ? byte : i % 2 == 0 ? byte >> 4 : byte & 15);
            }
        } else {
            for (int i = 0; i < shown; ++i)
                out[x + i] = static_cast<unsigned char>(!four_bit ? second : i % 2 == 0 ? second >> 4 : second & 15);
        }
        x += shown;
        offset += literal_bytes + (literal_bytes & 1);
    }
}

void bmp_rle_rows::stored_row(int row, unsigned char* indices) {
    std::fill(indices, indices + width, 0);
    // Rows are asked for in order, last stored row first, so the entry is
    // found by stepping from the one before: a search per row would cost
    // more than the row when rows are narrow and many.
    while (next_entry > 0 && entries[next_entry - 1].row >= row) --next_entry;
    while (next_entry < entries.size() && entries[next_entry].row < row) ++next_entry;
    if (next_entry == entries.size() || entries[next_entry].row != row) return;
    // The data was read and checked whole by the first walk; this one only decodes.
    const row_entry& entry = entries[next_entry];
    walk(entry.offset, entry.x, row, indices);
}

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
