#include "lumo/io/shared/stream_size.h"

namespace Lumo {

bool stream_bytes_left(std::istream& in, unsigned long long& left) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return false;
    in.seekg(0, std::ios::end);
    if (in.fail()) {
        in.clear();
        return false;
    }
    const std::streampos end = in.tellg();
    in.seekg(here);
    // Devices without a size report an end before the current position.
    if (end < here) return false;
    left = static_cast<unsigned long long>(end - here);
    return true;
}

}  // namespace Lumo
