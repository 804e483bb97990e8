// The vector colour-to-grey kernel, written once over a `Lanes` struct that
// the including file defines for its instruction set (with LUMO_SIMD_INLINE
// and LUMO_SIMD_TARGET). A block of Lanes::pixels pixels is loaded as four
// vectors, each 128-bit lane of which holds one group of four pixels, one
// pixel per 32-bit slot; Lanes says where each group comes from and how the
// grey bytes, packed 32 -> 16 -> 8 bits, return to pixel order.
#pragma once

#include "lumo/colour/grey_conversion_rows.h"

namespace {

// Byte shuffle for load k of a block, pixels of `bpp` bytes: within each
// lane, component `order[j]` of the lane's pixel i goes to byte 4 i + j.
template <int bpp>
LUMO_SIMD_INLINE Lanes::V group_shuffle(int k, const int (&order)[4]) {
    signed char mask[2][16];
    for (int lane = 0; lane < 2; ++lane)
        for (int pixel = 0; pixel < 4; ++pixel)
            for (int j = 0; j < 4; ++j)
                mask[lane][4 * pixel + j] =
                    static_cast<signed char>(Lanes::group_skip<bpp>(k, lane) + pixel * bpp + order[j]);
    return Lanes::lanes(mask[0], mask[1]);
}

// The (red, green, blue, red) shuffles of one pixel size for each of the
// four loads of a block.
template <int bpp>
struct Shuffles {
    Lanes::V rgbr[4];
    LUMO_SIMD_TARGET Shuffles() {
        for (int k = 0; k < 4; ++k) rgbr[k] = group_shuffle<bpp>(k, {0, 1, 2, 0});
    }
};

struct Constants {
    Lanes::V byte_weights, word_weights, reciprocal_125;
    LUMO_SIMD_TARGET Constants() {
        // (r + g, 19 b - 48 r) in 16 bits, then 587 (r + g) + 6 (19 b - 48 r)
        // = 299 r + 587 g + 114 b; neither step can saturate.
        byte_weights = Lanes::set1_32(1 | 1 << 8 | 19 << 16 | -48 * (1 << 24));
        word_weights = Lanes::set1_32(587 | 6 << 16);
        // floor(y / 125) == (y * 33555) >> 22 for every y up to 255000 / 8.
        reciprocal_125 = Lanes::set1_16(33555);
    }
};

// 299r + 587g + 114b of one group per lane.
template <int bpp>
LUMO_SIMD_INLINE Lanes::V weigh_group(const unsigned char* pixels, int k, const Shuffles<bpp>& s,
                                      const Constants& c) {
    const Lanes::V rgbr = Lanes::shuffle(Lanes::load_group<bpp>(pixels, k), s.rgbr[k]);
    return Lanes::madd_16(Lanes::madd_8(rgbr, c.byte_weights), c.word_weights);
}

// floor(X / 1000) of two groups' sums X, as 16-bit slots: floor(X / 8)
// fits in 16 bits, and floor(floor(X / 8) / 125) is floor(X / 1000).
LUMO_SIMD_INLINE Lanes::V divide_by_1000(Lanes::V a, Lanes::V b, const Constants& c) {
    const Lanes::V eighths = Lanes::pack_32(Lanes::shift_right_32(a, 3), Lanes::shift_right_32(b, 3));
    return Lanes::shift_right_16(Lanes::mulhi_16(eighths, c.reciprocal_125), 6);
}

// Converts the Lanes::pixels pixels at `pixels` into `grey`.
template <int bpp>
LUMO_SIMD_INLINE void convert_block(const unsigned char* pixels, unsigned char* grey, const Shuffles<bpp>& s,
                                    const Constants& c) {
    const Lanes::V q01 = divide_by_1000(weigh_group<bpp>(pixels, 0, s, c), weigh_group<bpp>(pixels, 1, s, c), c);
    const Lanes::V q23 = divide_by_1000(weigh_group<bpp>(pixels, 2, s, c), weigh_group<bpp>(pixels, 3, s, c), c);
    Lanes::store(grey, Lanes::in_pixel_order(Lanes::pack_16(q01, q23)));
}

// Rows of at least Lanes::pixels pixels; the last block may overlap the one
// before it, which rewrites the same values.
template <int bpp>
LUMO_SIMD_TARGET void convert_row(const unsigned char* from, unsigned char* to, unsigned long count) {
    static const Shuffles<bpp> shuffles;
    static const Constants constants;
    const Shuffles<bpp> s = shuffles;
    const Constants c = constants;
    unsigned long i = 0;
    for (; i + Lanes::pixels <= count; i += Lanes::pixels) convert_block<bpp>(from + i * bpp, to + i, s, c);
    if (i < count) convert_block<bpp>(from + (count - Lanes::pixels) * bpp, to + count - Lanes::pixels, s, c);
}

}  // namespace
