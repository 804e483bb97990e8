/*
 * Recognises JPEG 2000 input by its first bytes and opens the reader for it, which the caller then
 * owns.
 */
#include "lumo/io/jpeg2000/jpeg2000_io.h"

#include <cstring>

#include "lumo/io/jpeg2000/jpeg2000_reader.h"

namespace Lumo {
namespace JPEG2000 {

bool is_jpeg2000(const unsigned char* head, std::size_t size) {
    static const unsigned char jp2[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const unsigned char codestream[] = {0xFF, 0x4F, 0xFF, 0x51};
    // Each size test comes before its memcmp, so a short head is never read past its end; under
    // four bytes the answer is false.
    return (size >= sizeof jp2 && std::memcmp(head, jp2, sizeof jp2) == 0) ||
           (size >= sizeof codestream && std::memcmp(head, codestream, sizeof codestream) == 0);
}

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    return std::make_unique<Internal::jpeg2000_in>(in, limits);
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

}  // namespace JPEG2000
}  // namespace Lumo
