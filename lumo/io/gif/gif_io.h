// GIF input through giflib.
#pragma once

#include <istream>
#include <memory>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace GIF {

// The reader of the format table: the first frame of the file at the
// stream's position, drawn on the logical screen as giflib's own decoder
// draws it (the background index, in the frame's palette, outside the
// frame), the frame clipped to the screen as ImageMagick clips it, as red,
// green and blue rows. A transparent pixel takes its
// palette colour, as alpha is ignored elsewhere. A screen larger than the
// file's size can stand for is refused before anything is allocated
// (limits.allowance_scale scales that allowance; from a pipe, the input is
// held up to limits.held_input_bytes to learn its size).
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

}  // namespace GIF
}  // namespace Lumo
