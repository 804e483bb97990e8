// The rest of an input read into memory, for decoders that read from
// memory or seek, and for readers that must know an input's length.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

namespace Lumo {

// Appends what is left of `in` to `bytes`, in pieces, so that memory grows
// only as data arrives. False, with what was read, when `bytes` would pass
// `cap` bytes.
bool read_whole_input(std::istream& in, std::uint64_t cap, std::vector<unsigned char>& bytes);

}  // namespace Lumo
