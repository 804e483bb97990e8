#include "lumo/io/jpeg/ink_conversion.h"

namespace Lumo {
namespace JPEG {

namespace {

// a * b / 255 rounded to the nearest; no product of two bytes is a half-way case.
inline unsigned char product(unsigned a, unsigned b) { return static_cast<unsigned char>((a * b + 127) / 255); }

}  // namespace

void ink_to_rgb(const unsigned char* ink, unsigned char* rgb, unsigned long pixels, bool inverted) {
    const unsigned flip = inverted ? 0 : 255;
    for (unsigned long i = 0; i < pixels; ++i, ink += 4, rgb += 3) {
        const unsigned k = ink[3] ^ flip;
        for (int c = 0; c < 3; ++c) rgb[c] = product(ink[c] ^ flip, k);
    }
}

}  // namespace JPEG
}  // namespace Lumo
