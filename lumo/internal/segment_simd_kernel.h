// The vector segment test, written once for every instruction set. A file
// includes it after defining LUMO_SIMD_INLINE (always_inline plus the target
// attribute of its instruction set), LUMO_SIMD_TARGET (that attribute alone)
// and, in an unnamed namespace, the struct Lanes: the vector type V, its byte
// count `width` and the byte operations used below.
//
// A block of `width` neighbouring centres is decided at once. Every ring
// pixel gets a label per lane: 0xFE brighter, 0x01 darker, 0 similar. The two
// nonzero codes share no bit, so ANDing labels along an arc leaves a lane
// nonzero exactly when the arc is all brighter or all darker, and one chain
// of ANDs tests both kinds of arc. Saturating byte arithmetic gives the
// bounds: when c + t exceeds 255 the bright bound is 255, which no pixel
// exceeds, and when c - t is below 0 the dark bound is 0, which no pixel
// undercuts, so the byte tests are exact for thresholds 0 to 255.
#pragma once

#include <cstdint>

namespace {

// The ring label of every lane, the centres' bounds already in signed form.
LUMO_SIMD_INLINE Lanes::V ring_label(const unsigned char* p, int offset, Lanes::V bright_bound,
                                     Lanes::V dark_bound) {
    const Lanes::V v = Lanes::flip(Lanes::load(p + offset));
    const Lanes::V brighter = Lanes::and_(Lanes::greater(v, bright_bound), Lanes::set1(0xFE));
    return Lanes::sub(brighter, Lanes::greater(dark_bound, v));
}

// Bit i set when centre p + i is a corner.
template <int N>
LUMO_SIMD_INLINE uint32_t decide_block(const unsigned char* p, const int* offset, Lanes::V threshold) {
    const Lanes::V c = Lanes::load(p);
    const Lanes::V bright_bound = Lanes::flip(Lanes::adds(c, threshold));
    const Lanes::V dark_bound = Lanes::flip(Lanes::subs(c, threshold));

    // An arc of 7 holds at least one of the four cardinal pixels (0, 4, 8,
    // 12), an arc of 8 to 11 two neighbouring ones, an arc of 12 three in a
    // row; most blocks fail this and cost five loads.
    Lanes::V label[16];
    for (int k = 0; k < 16; k += 4) label[k] = ring_label(p, offset[k], bright_bound, dark_bound);
    const Lanes::V opposite_0_8 = Lanes::or_(label[0], label[8]);
    const Lanes::V opposite_4_12 = Lanes::or_(label[4], label[12]);
    Lanes::V possible;
    if (N == 7)
        possible = Lanes::or_(opposite_0_8, opposite_4_12);
    else if (N < 12)
        possible = Lanes::and_(opposite_0_8, opposite_4_12);
    else
        possible = Lanes::or_(Lanes::and_(Lanes::and_(label[0], label[8]), opposite_4_12),
                              Lanes::and_(Lanes::and_(label[4], label[12]), opposite_0_8));
    if (Lanes::nonzero(possible) == 0) return 0;

    for (int k = 0; k < 16; ++k)
        if (k % 4 != 0) label[k] = ring_label(p, offset[k], bright_bound, dark_bound);

    // run[k] = AND of the labels k .. k + len - 1, doubling len; an arc of N
    // is two overlapping runs of the largest power of two not above N.
    Lanes::V run2[16], run4[16], run8[16];
    for (int k = 0; k < 16; ++k) run2[k] = Lanes::and_(label[k], label[(k + 1) & 15]);
    for (int k = 0; k < 16; ++k) run4[k] = Lanes::and_(run2[k], run2[(k + 2) & 15]);
    Lanes::V any = Lanes::zero();
    if (N <= 8) {
        for (int k = 0; k < 16; ++k) any = Lanes::or_(any, Lanes::and_(run4[k], run4[(k + N - 4) & 15]));
    } else {
        for (int k = 0; k < 16; ++k) run8[k] = Lanes::and_(run4[k], run4[(k + 4) & 15]);
        for (int k = 0; k < 16; ++k) any = Lanes::or_(any, Lanes::and_(run8[k], run8[(k + N - 8) & 15]));
    }
    return Lanes::nonzero(any);
}

// Decides the centres 3 .. width - 4 of a row holding at least `width`
// centres. The last block is shifted left to end at the last centre; its
// lanes that the previous block already decided are dropped.
template <int N>
LUMO_SIMD_TARGET int scan_row(const unsigned char* row, int width, const int* offset, int threshold,
                              int* columns) {
    const int end = width - 3;
    const Lanes::V t = Lanes::set1(threshold);
    int count = 0;
    for (int done = 3; done < end;) {
        const int x = done + Lanes::width <= end ? done : end - Lanes::width;
        uint32_t mask = decide_block<N>(row + x, offset, t);
        mask &= ~0u << (done - x);
        for (; mask != 0; mask &= mask - 1) columns[count++] = x + __builtin_ctz(mask);
        done = x + Lanes::width;
    }
    return count;
}

int scan_row_n(int n, const unsigned char* row, int width, const int* offset, int threshold, int* columns) {
    switch (n) {
        case 7: return scan_row<7>(row, width, offset, threshold, columns);
        case 8: return scan_row<8>(row, width, offset, threshold, columns);
        case 9: return scan_row<9>(row, width, offset, threshold, columns);
        case 10: return scan_row<10>(row, width, offset, threshold, columns);
        case 11: return scan_row<11>(row, width, offset, threshold, columns);
        case 12: return scan_row<12>(row, width, offset, threshold, columns);
        default: return 0;
    }
}

}  // namespace
