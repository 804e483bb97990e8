/*
 * Recognises HEIF input by its first bytes and opens it as a heif_in row reader.
 */
#include "lumo/io/heif/heif_io.h"

#include <libheif/heif.h>

#include <cstdint>

#include "lumo/io/heif/heif_reader.h"

namespace Lumo {
namespace HEIF {

// Fewer than 12 bytes count as no match, as does a brand libheif recognises but cannot read.
bool is_heif(const unsigned char* head, std::size_t size) {
    return size >= 12 && heif_check_filetype(reinterpret_cast<const std::uint8_t*>(head), static_cast<int>(size)) ==
                             heif_filetype_yes_supported;
}

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    return std::make_unique<Internal::heif_in>(in, limits);
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

}  // namespace HEIF
}  // namespace Lumo
