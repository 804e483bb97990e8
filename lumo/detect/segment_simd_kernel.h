// The vector segment test, written once for every instruction set. A file
// includes it after defining LUMO_SIMD_INLINE (always_inline plus the target
// attribute of its instruction set), LUMO_SIMD_TARGET (that attribute alone)
// and, in an unnamed namespace, the struct Lanes: the vector type V, its byte
// count `width`, the unsigned byte operations used below, and `emit` and
// `emit_dense`, which write a block's corners (the second for masks with
// most bits set).
//
// A block of `width` neighbouring centres is decided at once. Saturating
// byte arithmetic gives the bounds: when c + t exceeds 255 the bright bound
// is 255, which no pixel exceeds, and when c - t is below 0 the dark bound is
// 0, which no pixel undercuts, so the byte tests are exact for thresholds 0
// to 255. A threshold t = -m below 0 turns the tests into "at least
// c - (m - 1)" and "at most c + (m - 1)", whose saturated bounds (0 and 255)
// every pixel meets, as it then meets a bound below 0 or above 255.
#pragma once

#include <cstdint>

#include "lumo/detect/ring.h"
#include "lumo/image_ref.h"

namespace {

// The seven rows that the rings of a row of centres span; row[3] holds the
// centres. Constant column steps let every ring load be one instruction.
struct RingRows {
    const unsigned char* row[7];
};

LUMO_SIMD_INLINE Lanes::V ring_pixel(const RingRows& rows, int x, int k) {
    return Lanes::load(rows.row[3 + Lumo::ring_offsets[k].y] + x + Lumo::ring_offsets[k].x);
}

// The screen works on the pixel values themselves: pixels are all brighter
// than c + t exactly when their minimum is, and all darker than c - t exactly
// when their maximum is. Bright arcs take the minimum along an arc and the
// maximum over arcs; dark arcs the other way round.
struct BrightArcs {
    LUMO_SIMD_INLINE static Lanes::V along(Lanes::V a, Lanes::V b) { return Lanes::min(a, b); }
    LUMO_SIMD_INLINE static Lanes::V across(Lanes::V a, Lanes::V b) { return Lanes::max(a, b); }
};
struct DarkArcs {
    LUMO_SIMD_INLINE static Lanes::V along(Lanes::V a, Lanes::V b) { return Lanes::max(a, b); }
    LUMO_SIMD_INLINE static Lanes::V across(Lanes::V a, Lanes::V b) { return Lanes::min(a, b); }
};

// The cardinal pixels 0, 4, 8 and 12 alone: an arc of 7 holds at least one
// of them, an arc of 8 to 11 two neighbouring ones, an arc of 12 three in a
// row. The result bounds the best arc of every lane, so a lane whose bound
// fails cannot be a corner.
template <int N, class Arcs>
LUMO_SIMD_INLINE Lanes::V cardinal_bound(Lanes::V p0, Lanes::V p4, Lanes::V p8, Lanes::V p12) {
    if (N == 7) return Arcs::across(Arcs::across(p0, p8), Arcs::across(p4, p12));
    if (N < 12) return Arcs::along(Arcs::across(p0, p8), Arcs::across(p4, p12));
    return Arcs::across(Arcs::along(Arcs::along(p0, p8), Arcs::across(p4, p12)),
                        Arcs::along(Arcs::along(p4, p12), Arcs::across(p0, p8)));
}

// The lanes of the block that may hold a corner: their cardinal bound lies
// more than t above c or more than t below it. Saturating differences make
// this exact, as the bounds are; a pixel cannot lie more than 255 - c above c.
template <int N>
LUMO_SIMD_INLINE uint32_t block_candidates(const RingRows& rows, int x, Lanes::V threshold) {
    Lanes::V c = Lanes::load(rows.row[3] + x);
    Lanes::V p0 = ring_pixel(rows, x, 0), p4 = ring_pixel(rows, x, 4);
    Lanes::V p8 = ring_pixel(rows, x, 8), p12 = ring_pixel(rows, x, 12);
    // One load each: left to itself the compiler folds every use of a
    // pixel into its own load, and the loads are what this loop waits on.
    asm("" : "+x"(c), "+x"(p0), "+x"(p4), "+x"(p8), "+x"(p12));
    const Lanes::V above = Lanes::subs(cardinal_bound<N, BrightArcs>(p0, p4, p8, p12), c);
    const Lanes::V below = Lanes::subs(c, cardinal_bound<N, DarkArcs>(p0, p4, p8, p12));
    return Lanes::nonzero(Lanes::subs(Lanes::max(above, below), threshold));
}

// The full test labels every ring pixel per lane: 0xFE brighter, 0x01
// darker, 0 neither (and 0xFF both, which only t < 0 allows). The two
// nonzero codes share no bit, so ANDing labels along an arc leaves a lane's
// 0xFE bits exactly when the arc is all brighter and its 0x01 bit exactly
// when it is all darker, and one chain of ANDs tests both kinds of arc. (A
// chain of byte minima would test them without labels, but takes longer on
// processors that run fewer minima than ANDs at a time.)
template <bool Negative>
struct Labels {
    Lanes::V bright_bound, dark_bound;  // in signed form

    // `threshold` holds t, or for t = -m < 0 min(m - 1, 255).
    LUMO_SIMD_INLINE Labels(Lanes::V centre, Lanes::V threshold)
        : bright_bound(Lanes::flip(Negative ? Lanes::subs(centre, threshold) : Lanes::adds(centre, threshold))),
          dark_bound(Lanes::flip(Negative ? Lanes::adds(centre, threshold) : Lanes::subs(centre, threshold))) {}

    LUMO_SIMD_INLINE Lanes::V of(Lanes::V pixel) const {
        const Lanes::V v = Lanes::flip(pixel);
        if (Negative) {
            // Brighter: not below the bright bound; darker: not above the dark one.
            return Lanes::or_(Lanes::andnot(Lanes::greater(bright_bound, v), Lanes::set1(0xFE)),
                              Lanes::andnot(Lanes::greater(v, dark_bound), Lanes::set1(0x01)));
        }
        const Lanes::V brighter = Lanes::and_(Lanes::greater(v, bright_bound), Lanes::set1(0xFE));
        return Lanes::sub(brighter, Lanes::greater(dark_bound, v));
    }
};

// The labels in quarters of four pixels, 4q .. 4q + 3, each ANDed along the
// arc from its start (head[q][i]: pixels 4q .. 4q + i) and to its end
// (tail[q][i]: pixels 4q + i .. 4q + 3; tail[q][0] is not needed).
struct Quarters {
    Lanes::V head[4][4], tail[4][4];

    template <class Labels>
    LUMO_SIMD_INLINE Quarters(const RingRows& rows, int x, const Labels& labels) {
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            Lanes::V label[4];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) label[i] = labels.of(ring_pixel(rows, x, 4 * q + i));
            head[q][0] = label[0];
#pragma GCC unroll 3
            for (int i = 1; i < 4; ++i) head[q][i] = Lanes::and_(head[q][i - 1], label[i]);
            tail[q][3] = label[3];
#pragma GCC unroll 2
            for (int i = 2; i > 0; --i) tail[q][i] = Lanes::and_(label[i], tail[q][i + 1]);
        }
    }

    // The `length` pixels from the start of quarter q on (length >= 1).
    LUMO_SIMD_INLINE Lanes::V from_start(int q, int length) const {
        Lanes::V run = length >= 4 ? head[q & 3][3] : head[q & 3][length - 1];
        for (length -= 4, ++q; length > 0; length -= 4, ++q)
            run = Lanes::and_(run, length >= 4 ? head[q & 3][3] : head[q & 3][length - 1]);
        return run;
    }
};

// Bit i set when centre x + i is a corner. Every arc of 7 or more holds a
// whole quarter f: the arc starting at 4f, or one starting j = 1, 2 or 3
// pixels before it, which takes the last j pixels of quarter f - 1. The rest
// of the arc runs on from the start of quarter f + 1. Grouping the four arcs
// of each quarter f shares its own AND among them; for n = 9 to 11 this takes
// a tenth to a fifth fewer operations than ANDing runs of doubling length.
template <int N, bool Negative>
LUMO_SIMD_INLINE uint32_t decide_block(const RingRows& rows, int x, Lanes::V threshold) {
    const Quarters ring(rows, x, Labels<Negative>(Lanes::load(rows.row[3] + x), threshold));
    Lanes::V any = Lanes::zero();
#pragma GCC unroll 4
    for (int f = 0; f < 4; ++f) {
        // The rest of each arc: the pixels after quarter f, and for j > 0 the
        // last j pixels of quarter f - 1 before it.
        Lanes::V rests = ring.from_start(f + 1, N - 4);
#pragma GCC unroll 3
        for (int j = 1; j < 4; ++j) {
            const Lanes::V before = ring.tail[(f + 3) & 3][4 - j];
            const int after = N - 4 - j;
            rests = Lanes::or_(rests, after == 0 ? before : Lanes::and_(before, ring.from_start(f + 1, after)));
        }
        any = Lanes::or_(any, Lanes::and_(ring.head[f][3], rests));
    }
    return Lanes::nonzero(any);
}

// The window of centres from x on. A block at x loads columns x - 3 ..
// x + Lanes::width + 2, so a window that would pass the row's last pixel,
// past which a view may have no memory, is shifted left to end at the last
// centre (before `end`), and its lanes before x are dropped.
template <int N>
LUMO_SIMD_INLINE uint32_t decide_window(const RingRows& rows, int x, int end, Lanes::V t) {
    const int inside = x < end - Lanes::width ? x : end - Lanes::width;
    return decide_block<N, false>(rows, inside, t) >> (x - inside);
}

// Decides the centres 3 .. width - 4 of a row holding at least `width`
// centres for t >= 0, writes each corner to `corners` in order and returns
// how many.
//
// The screen passes few centres but many blocks: the centres that pass are
// spread thinly. So the full test runs on windows of `width` centres placed
// greedily, each starting at the first passing centre that no earlier window
// holds; this takes fewer windows than the blocks that pass. Whether a block
// passes is close to a coin toss on a photo, so a branch on it would mostly
// be mispredicted: each stretch of blocks is screened branch-free into a
// list of windows, and only those are then decided.
template <int N>
LUMO_SIMD_TARGET int scan_row_screened(const RingRows& rows, int y, int width, int threshold,
                                       Lumo::ImageRef* corners) {
    const int end = width - 3;
    const Lanes::V t = Lanes::set1(threshold);

    constexpr int stretch = 64;
    int windows[stretch];
    int count = 0, x = 3;
    // Lanes of the current block that the last window already holds.
    int held = 0;
    while (x + Lanes::width <= end) {
        const int whole_blocks = (end - x) / Lanes::width;
        const int stop = x + (whole_blocks < stretch ? whole_blocks : stretch) * Lanes::width;
        int placed = 0;
#pragma GCC unroll 4
        for (; x < stop; x += Lanes::width) {
            const uint32_t open = block_candidates<N>(rows, x, t) >> held << held;
            const int start = __builtin_ctz(open | uint32_t(1) << (Lanes::width - 1));
            windows[placed] = x + start;
            placed += open != 0;
            held = open != 0 ? start : 0;
        }
        for (int i = 0; i < placed; ++i)
            count += Lanes::emit(decide_window<N>(rows, windows[i], end, t), windows[i], y, corners + count);
    }
    if (x < end) {
        const int last = end - Lanes::width;
        const uint32_t open = block_candidates<N>(rows, last, t) >> (x - last) >> held << held;
        if (open != 0) {
            const int window = x + __builtin_ctz(open);
            count += Lanes::emit(decide_window<N>(rows, window, end, t), window, y, corners + count);
        }
    }
    return count;
}

// The same for t < 0, where the screen would pass nearly every block: each
// is decided, the last one shifted left as a window is.
template <int N>
LUMO_SIMD_TARGET int scan_row_negative(const RingRows& rows, int y, int width, int threshold,
                                       Lumo::ImageRef* corners) {
    const int end = width - 3;
    const Lanes::V t = Lanes::set1(threshold < -255 ? 255 : -threshold - 1);
    int count = 0, x = 3;
    for (; x + Lanes::width <= end; x += Lanes::width)
        count += Lanes::emit_dense(decide_block<N, true>(rows, x, t), x, y, corners + count);
    if (x < end) {
        const int last = end - Lanes::width;
        count += Lanes::emit_dense(decide_block<N, true>(rows, last, t) >> (x - last), x, y, corners + count);
    }
    return count;
}

template <int N>
LUMO_SIMD_TARGET int scan_row(const unsigned char* row, int y, int width, int stride, int threshold,
                              Lumo::ImageRef* corners) {
    RingRows rows;
    for (int dy = -3; dy <= 3; ++dy) rows.row[3 + dy] = row + static_cast<std::ptrdiff_t>(dy) * stride;
    return threshold < 0 ? scan_row_negative<N>(rows, y, width, threshold, corners)
                         : scan_row_screened<N>(rows, y, width, threshold, corners);
}

int scan_row_n(int n, const unsigned char* row, int y, int width, int stride, int threshold, Lumo::ImageRef* corners) {
    switch (n) {
        case 7: return scan_row<7>(row, y, width, stride, threshold, corners);
        case 8: return scan_row<8>(row, y, width, stride, threshold, corners);
        case 9: return scan_row<9>(row, y, width, stride, threshold, corners);
        case 10: return scan_row<10>(row, y, width, stride, threshold, corners);
        case 11: return scan_row<11>(row, y, width, stride, threshold, corners);
        case 12: return scan_row<12>(row, y, width, stride, threshold, corners);
        default: return 0;
    }
}

}  // namespace
