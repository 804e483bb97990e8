// The vector colour-to-grey kernel, written once over a `Lanes` struct that
// the including file defines for its instruction set (with LUMO_SIMD_INLINE
// and LUMO_SIMD_TARGET). A block of Lanes::pixels pixels is loaded as four
// vectors, each 128-bit lane of which holds one group of four pixels, one
// pixel per 32-bit slot; Lanes says where each group comes from and how the
// grey bytes, packed 32 -> 16 -> 8 bits, return to pixel order. See
// grey_conversion_rows.h for the arithmetic.
#pragma once

#include <cstdint>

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

// The shuffles of one pixel size for each of the four loads of a block:
// (red, green, blue, red) for the weighted sum, (blue, blue, blue, blue) to
// find grey pixels.
template <int bpp>
struct Shuffles {
    Lanes::V rgbr[4], bbbb[4];
    LUMO_SIMD_TARGET Shuffles() {
        for (int k = 0; k < 4; ++k) {
            rgbr[k] = group_shuffle<bpp>(k, {0, 1, 2, 0});
            bbbb[k] = group_shuffle<bpp>(k, {2, 2, 2, 2});
        }
    }
};

struct Constants {
    Lanes::V byte_weights, word_weights, low_16_bits, thousand, reciprocal_125, byte_index_bias, high_half,
        bit_of_byte, seven, thirty_one, losing_low, losing_high;
    LUMO_SIMD_TARGET Constants() {
        // (r + g, 19 b - 48 r) in 16 bits, then 587 (r + g) + 6 (19 b - 48 r)
        // = 299 r + 587 g + 114 b; neither step can saturate.
        byte_weights = Lanes::set1_32(1 | 1 << 8 | 19 << 16 | -48 * (1 << 24));
        word_weights = Lanes::set1_32(587 | 6 << 16);
        low_16_bits = Lanes::set1_32(0xFFFF);
        thousand = Lanes::set1_16(1000);
        // floor(y / 125) == (y * 33555) >> 22 for every y up to 255000 / 8.
        reciprocal_125 = Lanes::set1_16(33555);
        byte_index_bias = Lanes::set1_8(0x70);
        high_half = Lanes::set1_8(16);
        seven = Lanes::set1_8(7);
        thirty_one = Lanes::set1_8(31);
        signed char bits[16];
        for (int i = 0; i < 16; ++i) bits[i] = static_cast<signed char>(1 << i % 8);
        bit_of_byte = Lanes::lanes(bits, bits);
        const unsigned char* losing = Lumo::Internal::grey_pixels_losing_one();
        const signed char* low = reinterpret_cast<const signed char*>(losing);
        losing_low = Lanes::lanes(low, low);
        losing_high = Lanes::lanes(low + 16, low + 16);
    }
};

// 299r + 587g + 114b of one group per lane.
template <int bpp>
LUMO_SIMD_INLINE Lanes::V weigh_group(const unsigned char* pixels, int k, const Shuffles<bpp>& s,
                                      const Constants& c) {
    const Lanes::V rgbr = Lanes::shuffle(Lanes::load_group<bpp>(pixels, k), s.rgbr[k]);
    return Lanes::madd_16(Lanes::madd_8(rgbr, c.byte_weights), c.word_weights);
}

// Whether each pixel of one group is grey; needed only for the rare blocks
// with a sum on a multiple of 1000, so it is not worked out for the others.
template <int bpp>
LUMO_SIMD_INLINE Lanes::V grey_in_group(const unsigned char* pixels, int k, const Shuffles<bpp>& s) {
    const Lanes::V bytes = Lanes::load_group<bpp>(pixels, k);
    return Lanes::equal_32(Lanes::shuffle(bytes, s.rgbr[k]), Lanes::shuffle(bytes, s.bbbb[k]));
}

// floor(X / 1000) of two groups' sums, as 16-bit slots, and whether X is a
// multiple of 1000: X - 1000 q lies in 0 .. 999, so comparing the low 16
// bits decides it.
LUMO_SIMD_INLINE void divide_by_1000(Lanes::V a, Lanes::V b, const Constants& c, Lanes::V& quotient,
                                     Lanes::V& multiple) {
    const Lanes::V eighths = Lanes::pack_32(Lanes::shift_right_32(a, 3), Lanes::shift_right_32(b, 3));
    const Lanes::V low = Lanes::pack_32(Lanes::and_(a, c.low_16_bits), Lanes::and_(b, c.low_16_bits));
    quotient = Lanes::shift_right_16(Lanes::mulhi_16(eighths, c.reciprocal_125), 6);
    multiple = Lanes::equal_16(Lanes::mullo_16(quotient, c.thousand), low);
}

// Converts the Lanes::pixels pixels at `pixels` into `grey`.
template <int bpp>
LUMO_SIMD_INLINE void convert_block(const unsigned char* pixels, unsigned char* grey, const Shuffles<bpp>& s,
                                    const Constants& c) {
    const Lanes::V sum0 = weigh_group<bpp>(pixels, 0, s, c), sum1 = weigh_group<bpp>(pixels, 1, s, c),
                   sum2 = weigh_group<bpp>(pixels, 2, s, c), sum3 = weigh_group<bpp>(pixels, 3, s, c);
    Lanes::V q01, q23, m01, m23;
    divide_by_1000(sum0, sum1, c, q01, m01);
    divide_by_1000(sum2, sum3, c, q23, m23);
    const Lanes::V quotient = Lanes::pack_16(q01, q23);
    if (Lanes::all_zero(Lanes::or_(m01, m23))) {
        Lanes::store(grey, Lanes::in_pixel_order(quotient));
        return;
    }
    // Some sums are multiples of 1000, those of all grey pixels among them.
    // Grey pixels lose one where the bitmap says so: bit q % 8 of byte q / 8,
    // the byte found by two 16-byte table shuffles (an index with its top
    // bit set gives 0).
    const Lanes::V multiple = Lanes::pack_signed_16(m01, m23);
    const Lanes::V grey_pixel =
        Lanes::pack_signed_16(Lanes::pack_signed_32(grey_in_group<bpp>(pixels, 0, s), grey_in_group<bpp>(pixels, 1, s)),
                              Lanes::pack_signed_32(grey_in_group<bpp>(pixels, 2, s), grey_in_group<bpp>(pixels, 3, s)));
    const Lanes::V byte_index = Lanes::and_(Lanes::shift_right_16(quotient, 3), c.thirty_one);
    const Lanes::V bitmap_byte =
        Lanes::or_(Lanes::shuffle(c.losing_low, Lanes::add_8(byte_index, c.byte_index_bias)),
                   Lanes::shuffle(c.losing_high, Lanes::sub_8(byte_index, c.high_half)));
    const Lanes::V bit = Lanes::shuffle(c.bit_of_byte, Lanes::and_(quotient, c.seven));
    const Lanes::V loses = Lanes::equal_8(Lanes::and_(bitmap_byte, bit), bit);
    Lanes::store(grey, Lanes::in_pixel_order(Lanes::add_8(quotient, Lanes::and_(grey_pixel, loses))));
    // Other colours on a multiple of 1000 are rare: the double sum decides.
    const Lanes::V other = Lanes::in_pixel_order(Lanes::and_not(grey_pixel, multiple));
    for (uint32_t rest = Lanes::byte_mask(other); rest != 0; rest &= rest - 1) {
        const int i = __builtin_ctz(rest);
        grey[i] = Lumo::Internal::grey_of_pixel(pixels + i * bpp);
    }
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
