// PNG input and output through libspng.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace PNG {

// The reader of the format table: reads the signature and header at the
// stream's position. Every colour type and bit depth is read, interlaced or
// not: grey (grey with alpha too) as one channel, palettes as red, green,
// blue, RGB as three channels and RGBA as four; grey below 8 bits is scaled
// to 8 (1 bit: 0 and 255), 16-bit samples stay 16-bit. Transparency and
// gamma are not applied. A file is refused when its size cannot stand for
// the picture it declares, however well that compresses (png_limits.h;
// limits.allowance_scale scales the allowance). Damage past the last row (a
// wrong checksum, a missing end, data after the image's) is a warning.
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

// An 8-bit PNG, grey for 1 channel and RGB for 3, written as its rows come:
// zlib level 3, the Up filter on every row. Throws WriteError, before
// writing anything, for a size without pixels, and when libspng fails.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels);

// The same for a whole image: grey for grey images, RGB for colour.
template <class T>
void writePNG(const BasicImage<T>& image, std::ostream& out);

}  // namespace PNG
}  // namespace Lumo
