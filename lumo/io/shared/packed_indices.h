// Palette indices of 1, 2 or 4 bits packed into bytes from the most
// significant bit down, as BMP and PNG store them.
#pragma once

namespace Lumo {

// Unpacks `width` indices of `bits` bits (1, 2, 4 or 8) to one a byte.
void unpack_indices(const unsigned char* packed, int width, unsigned bits, unsigned char* indices);

}  // namespace Lumo
