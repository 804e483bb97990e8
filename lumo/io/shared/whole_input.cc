/*
 * Grows the vector by up to 1 MiB a turn and trims it to what arrived.
 */
#include "lumo/io/shared/whole_input.h"

#include <algorithm>

namespace Lumo {

bool read_whole_input(std::istream& in, std::uint64_t cap, std::vector<unsigned char>& bytes) {
    const std::size_t chunk = std::size_t(1) << 20;
    while (in.good()) {
        const std::size_t had = bytes.size();
        // Exactly `cap` bytes is still a success, so a peek tells whether the input ends here.
        if (had >= cap) return in.peek() == std::istream::traits_type::eof();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, cap - had));
        bytes.resize(had + want);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(want));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    return true;
}

}  // namespace Lumo
