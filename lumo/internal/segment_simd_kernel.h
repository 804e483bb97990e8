// The vector segment test, written once for every instruction set. A file
// includes it after defining LUMO_SIMD_INLINE (always_inline plus the target
// attribute of its instruction set), LUMO_SIMD_TARGET (that attribute alone)
// and, in an unnamed namespace, the struct Lanes: the vector type V, its byte
// count `width`, the byte operations used below, and `store`, which puts the
// corner bits of the block of centres 3 + i .. 3 + i + width - 1 (i a
// multiple of width) into the row's bit words.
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

    // runL[k] is the AND of the labels k .. k + L - 1, L doubling up to 4
    // (N <= 8) or 8 (N >= 9). An arc of N is two overlapping runs r[k] and
    // r[k + d], d = N - L, so N passes when some r[k] & r[k + d] is nonzero.
    // That OR of 16 ANDs folds: along each cycle k, k + d, k + 2d, ... every
    // other r takes part in two pairs, giving r[m] & (r[m - d] | r[m + d]),
    // and a cycle of four, w x y z, is (w | y) & (x | z). The labels die
    // after the first step, which keeps the live values within the registers.
    Lanes::V run2[16], run4[16], run8[16];
    for (int k = 0; k < 16; ++k) run2[k] = Lanes::and_(label[k], label[(k + 1) & 15]);
    for (int k = 0; k < 16; ++k) run4[k] = Lanes::and_(run2[k], run2[(k + 2) & 15]);
    const Lanes::V* run = run4;
    if (N >= 9) {
        for (int k = 0; k < 16; ++k) run8[k] = Lanes::and_(run4[k], run4[(k + 4) & 15]);
        run = run8;
    }
    constexpr int d = N >= 9 ? N - 8 : N - 4;
    Lanes::V any;
    if (d == 4) {
        Lanes::V fold[4];
        for (int k = 0; k < 4; ++k)
            fold[k] = Lanes::and_(Lanes::or_(run[k], run[k + 8]), Lanes::or_(run[k + 4], run[k + 12]));
        any = Lanes::or_(Lanes::or_(fold[0], fold[1]), Lanes::or_(fold[2], fold[3]));
    } else {
        // For odd d the cycle is all 16 indices and the odd ones alternate;
        // for d = 2 the cycles are the even and the odd indices, and 2, 3, 6,
        // 7, ... alternate on them.
        any = Lanes::zero();
        for (int m = 0; m < 16; ++m)
            if (d % 2 == 1 ? m % 2 == 1 : m % 4 >= 2)
                any = Lanes::or_(any, Lanes::and_(run[m], Lanes::or_(run[(m + 16 - d) & 15], run[(m + d) & 15])));
    }
    return Lanes::nonzero(any);
}

// Decides the centres 3 .. width - 4 of a row holding at least `width`
// centres and sets bit i % 32 of bits[i / 32] when centre 3 + i is a corner.
// The last block is shifted left to end at the last centre, and its lanes
// that the previous block already decided are dropped. The corners are
// written out only after the scan, because branching on each block's result
// inside the scan costs more than the scan itself.
template <int N>
LUMO_SIMD_TARGET void scan_row(const unsigned char* row, int width, const int* offset, int threshold,
                               uint32_t* bits) {
    const int end = width - 3;
    const Lanes::V t = Lanes::set1(threshold);
    int done = 3;
    for (; done + Lanes::width <= end; done += Lanes::width)
        Lanes::store(bits, done - 3, decide_block<N>(row + done, offset, t));
    if (done < end) {
        const int x = end - Lanes::width;
        Lanes::store(bits, done - 3, decide_block<N>(row + x, offset, t) >> (done - x));
    }
}

void scan_row_n(int n, const unsigned char* row, int width, const int* offset, int threshold, uint32_t* bits) {
    switch (n) {
        case 7: scan_row<7>(row, width, offset, threshold, bits); break;
        case 8: scan_row<8>(row, width, offset, threshold, bits); break;
        case 9: scan_row<9>(row, width, offset, threshold, bits); break;
        case 10: scan_row<10>(row, width, offset, threshold, bits); break;
        case 11: scan_row<11>(row, width, offset, threshold, bits); break;
        case 12: scan_row<12>(row, width, offset, threshold, bits); break;
        default: break;
    }
}

}  // namespace
