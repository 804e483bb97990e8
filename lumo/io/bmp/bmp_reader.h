// The BMP reader: headers and palette on opening, then rows top first,
// whichever way the file stores them.
#pragma once

#include <istream>
#include <memory>

#include "lumo/io/bmp/bmp_header.h"
#include "lumo/io/bmp/bmp_pixels.h"
#include "lumo/io/bmp/bmp_rle.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace BMP {
namespace Internal {

// Hands out grey rows (the indices themselves) for a palette whose entry i is
// grey level i, and red, green, blue rows for any other palette and for
// 16-, 24- and 32-bit files.
// Bottom-up rows are read in bands from the end of a seekable stream; from a
// pipe, all stored rows are read first. Run-length coded files are read
// whole on opening (see bmp_rle.h).
class bmp_in : public RowSource {
public:
    bmp_in(std::istream& in, const ReadLimits& limits);

    int x_size() const override { return header.width; }
    int y_size() const override { return header.rows; }
    int channels() const override { return indices_are_grey ? 1 : 3; }
    bool is_2_byte() const override { return false; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;

private:
    bool indexed() const;
    // The stored bytes of the next picture row, top row first (for RLE files, its indices).
    const unsigned char* next_stored_row();
    void read_stored_rows(unsigned char* rows, int count);
    void deliver_indices(const unsigned char* indices, unsigned char* data) const;

    std::istream& stream;
    BMPHeader header;
    Rgb<unsigned char> palette[256];
    bool indices_are_grey;
    bool seek_rows;            // bottom-up rows read from the end of a seekable stream
    std::streampos first_row;  // where the stored rows start, when seek_rows
    // Bottom-up files are read in bands of stored rows, the last band first:
    // a band of band_rows rows from a seekable stream, all rows from a pipe.
    std::unique_ptr<unsigned char[]> stored;
    int band_rows;
    int band_first;                            // the stored index of the band's first row
    std::unique_ptr<unsigned char[]> indices;  // one row of unpacked indices
    std::unique_ptr<bmp_rle_rows> rle;
    std::unique_ptr<channel_decoder> channel_masks;
    int rows_delivered;
};

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
