// Run-length coded BMP pixels (RLE8 and RLE4). The coded data stores rows
// bottom first and may jump over pixels, which then keep palette index 0, so
// a row can only be found by walking the data from its start. The walk is
// made once on opening: it reads the data into memory up to the end-of-bitmap
// marker, checks every run and jump against the image's edges (runs past
// the right edge are clipped to it), and notes
// where each row is entered. A row is then decoded from there alone, so only
// the coded data is held, never the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

#include "lumo/io/bmp/bmp_header.h"

namespace Lumo {
namespace BMP {
namespace Internal {

class bmp_rle_rows {
public:
    // Reads the coded data that starts at the stream's position.
    // `allowance_scale` scales the pixels its data may expand to (ReadLimits).
    bmp_rle_rows(std::istream& in, const BMPHeader& header, unsigned allowance_scale);

    // The palette indices of stored row `row` (0 is the first stored row,
    // the bottom one), `width` bytes.
    void stored_row(int row, unsigned char* indices);

private:
    // Where the data first sets a pixel of a row, and the column it starts at.
    struct row_entry {
        int row;
        std::size_t offset;
        int x;
    };

    // Walks the coded data from `offset` with the cursor at (x, y). With no
    // `out`, reads and checks the whole data and notes the row entries; with
    // `out`, writes the pixels of row y and stops when the cursor leaves it.
    void walk(std::size_t offset, int x, int y, unsigned char* out);
    // Makes `count` bytes from `offset` on available, or fails.
    void need(std::size_t offset, std::size_t count);

    std::istream* stream;  // only while reading the data
    int width;
    int rows;
    bool four_bit;
    std::size_t longest_data;
    std::vector<unsigned char> data;
    std::vector<row_entry> entries;  // by increasing row
    std::size_t next_entry = 0;      // where the last row's search ended
};

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
