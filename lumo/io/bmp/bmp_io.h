// Windows bitmap input (palettes of 1, 2, 4 and 8 bits, RLE8 and RLE4, 16-
// and 32-bit pixels with or without colour masks, 24-bit blue, green, red;
// Windows and OS/2 headers) and output (8 and 24 bits, uncompressed).
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace BMP {

// Reads a bitmap into 8-bit grey: an identity grey palette is taken as is,
// any other palette and true colour through the colour-to-grey weights.
// Bottom-up and top-down files are read; the information headers of 12
// (OS/2), 40, 52, 56, 108 and 124 bytes are accepted.
// The reader of the format table: reads the headers at the stream's position
// and hands out grey rows for an identity grey palette, red, green, blue
// rows otherwise (alpha is never handed out). limits.allowance_scale scales
// the pixels run-length data may expand to.
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

template <class T>
void readBMP(Image<T>& image, std::istream& in);

// Grey as 8 bits per pixel with the identity grey palette and colour as 24
// bits per pixel, bottom-up, with the 40-byte information header, fed its
// rows top first. The rows are held (past 8 MB in a temporary file in
// $TMPDIR or /tmp) until finish() writes the file, unless they all come in
// one call. Throws WriteError for a negative size and when the temporary
// file fails.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels);

// The same for a whole image: grey for grey images, RGB for colour.
template <class T>
void writeBMP(const BasicImage<T>& image, std::ostream& out);

}  // namespace BMP
}  // namespace Lumo
