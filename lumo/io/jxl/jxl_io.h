// JPEG XL input through libjxl.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace JXL {

// Whether `head`, an input's first bytes, starts a JPEG XL codestream or
// container.
bool is_jxl(const unsigned char* head, std::size_t size);

// The reader of the format table: the whole input is read (a pipe up to
// limits.held_input_bytes), then its first frame decoded as libjxl shows it
// (its orientation applied), as grey or red, green and blue rows of 8 bits,
// or 16 bits for samples of more than 8; alpha and extra channels are
// ignored. A picture larger than the file's size can stand for is refused
// before it is decoded, and the decoder's memory is capped by the size it
// declares (limits.allowance_scale scales both).
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

}  // namespace JXL
}  // namespace Lumo
