/*
 * Recognises JPEG XL from an input's first bytes and opens its reader, whose constructor already
 * reads the whole stream and checks the header.
 */
#include "lumo/io/jxl/jxl_io.h"

#include <jxl/decode.h>

#include <cstdint>

#include "lumo/io/jxl/jxl_reader.h"

namespace Lumo {
namespace JXL {

bool is_jxl(const unsigned char* head, std::size_t size) {
    const JxlSignature signature = JxlSignatureCheck(reinterpret_cast<const std::uint8_t*>(head), size);
    // A head too short to decide gives JXL_SIG_NOT_ENOUGH_BYTES, which counts as no match.
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    return std::make_unique<Internal::jxl_in>(in, limits);
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

}  // namespace JXL
}  // namespace Lumo
