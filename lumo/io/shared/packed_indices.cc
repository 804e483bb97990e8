/*
 * Spreads packed palette indices out to one a byte, by plain copy at 8 bits and by shift and mask
 * below.
 */
#include "lumo/io/shared/packed_indices.h"

#include <algorithm>

namespace Lumo {

void unpack_indices(const unsigned char* packed, int width, unsigned bits, unsigned char* indices) {
    if (bits == 8) {
        std::copy(packed, packed + width, indices);
        return;
    }
    const unsigned per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const unsigned slot = static_cast<unsigned>(x) % per_byte;
        // The first index sits highest: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        const unsigned shift = 8 - bits * (slot + 1);
        indices[x] = static_cast<unsigned char>(packed[static_cast<unsigned>(x) / per_byte] >> shift & mask);
    }
}

}  // namespace Lumo
