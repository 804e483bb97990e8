// Turning stored 16-, 24- and 32-bit BMP rows into red, green, blue samples.
#pragma once

#include "lumo/io/bmp/bmp_header.h"

namespace Lumo {
namespace BMP {
namespace Internal {

// Cuts red, green and blue out of little-endian 16- or 32-bit pixels by
// their masks and widens each to 8 bits by repeating its bits from the top
// (5 bits v: v << 3 | v >> 2), so 0 stays 0 and the largest value gives 255.
class channel_decoder {
public:
    channel_decoder(const ChannelMask (&masks)[3], unsigned bits_per_pixel);
    void to_rgb(const unsigned char* stored, int width, unsigned char* rgb) const;

private:
    ChannelMask masks[3];
    unsigned bytes_per_pixel;
    unsigned char widened[3][256];
};

// Blue, green, red to red, green, blue.
void bgr_to_rgb(const unsigned char* stored, int width, unsigned char* rgb);

// The value of `bits` bits widened to 8 by bit replication.
unsigned char widen_to_8_bits(unsigned value, unsigned bits);

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
