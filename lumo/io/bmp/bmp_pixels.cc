/*
 * Turns stored pixels into 8-bit red, green, blue rows. The decoder's constructor tabulates the
 * widened channel values, so to_rgb needs only a shift, a mask and a lookup per channel; 24-bit
 * rows just have bytes reordered.
 */
#include "lumo/io/bmp/bmp_pixels.h"

#include <cstdint>

namespace Lumo {
namespace BMP {
namespace Internal {

// `bits` must be at least 1: with 0 the position would stay at 8 and the loop never end.
unsigned char widen_to_8_bits(unsigned value, unsigned bits) {
    unsigned out = 0;
    // The value at the top, then again below it until bit 0 is filled.
    for (int position = 8 - static_cast<int>(bits);; position -= static_cast<int>(bits)) {
        // For 3 bits, 5 (binary 101) lands at positions 5, 2 and -1: 160 | 20 | 2 = 182.
        out |= position >= 0 ? value << position : value >> -position;
        if (position <= 0) break;
    }
    return static_cast<unsigned char>(out);
}

channel_decoder::channel_decoder(const ChannelMask (&channel_masks)[3], unsigned bits_per_pixel)
    : bytes_per_pixel(bits_per_pixel / 8) {
    for (int c = 0; c < 3; ++c) {
        masks[c] = channel_masks[c];
        for (unsigned v = 0; v < 256; ++v) widened[c][v] = v < (1u << masks[c].bits) ? widen_to_8_bits(v, masks[c].bits) : 0;
    }
}

void channel_decoder::to_rgb(const unsigned char* stored, int width, unsigned char* rgb) const {
    for (int x = 0; x < width; ++x, stored += bytes_per_pixel, rgb += 3) {
        std::uint32_t pixel = static_cast<std::uint32_t>(stored[0]) | static_cast<std::uint32_t>(stored[1]) << 8;
        if (bytes_per_pixel == 4)
            pixel |= static_cast<std::uint32_t>(stored[2]) << 16 | static_cast<std::uint32_t>(stored[3]) << 24;
        for (int c = 0; c < 3; ++c) {
            // Masking keeps the value below 2^bits, inside the filled part of the table.
            const unsigned value = pixel >> masks[c].shift & ((1u << masks[c].bits) - 1);
            rgb[c] = widened[c][value];
        }
    }
}

// Distinct buffers let the compiler vectorise the swap.
void bgr_to_rgb(const unsigned char* __restrict stored, int width, unsigned char* __restrict rgb) {
    // Row padding after these bytes is not read.
    const unsigned long bytes = 3 * static_cast<unsigned long>(width);
    for (unsigned long i = 0; i < bytes; i += 3) {
        rgb[i] = stored[i + 2];
        rgb[i + 1] = stored[i + 1];
        rgb[i + 2] = stored[i];
    }
}

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
