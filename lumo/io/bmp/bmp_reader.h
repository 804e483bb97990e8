// The BMP reader: headers and palette on opening, then rows top first,
// whichever way the file stores them.
#pragma once

#include <istream>
#include <memory>

#include "lumo/io/bmp/bmp_header.h"
#include "lumo/row_source.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace BMP {
namespace Internal {

// Hands out grey rows for palette files (each index replaced by the grey of
// its colour) and red, green, blue rows for 24-bit files. Bottom-up rows are read from the end of a seekable stream row
// by row; from a pipe, all stored rows are read first.
class bmp_in : public RowSource {
public:
    explicit bmp_in(std::istream& in);

    int x_size() const override { return header.width; }
    int y_size() const override { return header.rows; }
    int channels() const override { return header.channels; }
    bool is_2_byte() const override { return false; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;

private:
    // The stored bytes of the next picture row, top row first.
    const unsigned char* next_stored_row();
    void read_stored_rows(unsigned char* rows, int count);

    std::istream& stream;
    BMPHeader header;
    unsigned char grey_of_index[256];
    bool seek_rows;            // bottom-up rows read from the end of a seekable stream
    std::streampos first_row;  // where the stored rows start, when seek_rows
    // Bottom-up files are read in bands of stored rows, the last band first:
    // a band of band_rows rows from a seekable stream, all rows from a pipe.
    std::unique_ptr<unsigned char[]> stored;
    int band_rows;
    int band_first;  // the stored index of the band's first row
    int rows_delivered;
};

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
