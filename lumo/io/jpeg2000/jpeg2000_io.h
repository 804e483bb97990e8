// JPEG 2000 input through OpenJPEG: JP2 files and raw codestreams.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace JPEG2000 {

// Whether `head`, an input's first bytes, starts a JP2 file or a raw
// codestream.
bool is_jpeg2000(const unsigned char* head, std::size_t size);

// The reader of the format table: the whole input is read (a pipe up to
// limits.held_input_bytes) and decoded whole at full resolution, as grey
// (one component, or two with alpha) or red, green and blue (sYCC, e-YCC
// and CMYK pictures are refused), 8 bits a sample, or 16 for samples of more than 8, scaled from the
// components' precision; signed samples are offset to unsigned, subsampled
// components repeated, further components ignored. A picture, or a number
// of tiles, larger than the file's size can stand for is refused before it
// is decoded (limits.allowance_scale scales the allowance).
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

}  // namespace JPEG2000
}  // namespace Lumo
