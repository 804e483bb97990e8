// HEIF input (HEIC and AVIF) through libheif and its HEVC and AV1 decoders.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace HEIF {

// Whether `head`, an input's first bytes, starts a HEIF file libheif reads
// (an ISO media file whose brand names a HEIF or AVIF image).
bool is_heif(const unsigned char* head, std::size_t size);

// The reader of the format table: the whole input is read (a pipe up to
// limits.held_input_bytes) and its primary image decoded whole, with the
// container's rotation, mirroring and crop applied as every HEIF reader
// applies them, as red, green and blue rows: 8 bits a sample, or 16 for
// samples of more than 8 (scaled from their bit depth to 16 bits); alpha is
// ignored. A picture larger than the file's size can stand for is refused
// before it is decoded (limits.allowance_scale scales the allowance).
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

}  // namespace HEIF
}  // namespace Lumo
