// The vector segment test with AVX2: 32 centres per step. Only this file's
// functions use AVX2, and they run only where the processor has it.
#include "lumo/detect/segment_simd_rows.h"

#ifdef LUMO_SEGMENT_SIMD_X86

#include <immintrin.h>

#include <cstdint>

#define LUMO_SIMD_TARGET __attribute__((target("avx2,popcnt,bmi")))
#define LUMO_SIMD_INLINE __attribute__((always_inline, target("avx2,popcnt,bmi"))) inline

namespace {

struct Lanes {
    using V = __m256i;
    static constexpr int width = 32;

    LUMO_SIMD_INLINE static V load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    LUMO_SIMD_INLINE static V set1(int byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    LUMO_SIMD_INLINE static V zero() { return _mm256_setzero_si256(); }
    LUMO_SIMD_INLINE static V adds(V a, V b) { return _mm256_adds_epu8(a, b); }
    LUMO_SIMD_INLINE static V subs(V a, V b) { return _mm256_subs_epu8(a, b); }
    LUMO_SIMD_INLINE static V min(V a, V b) { return _mm256_min_epu8(a, b); }
    LUMO_SIMD_INLINE static V max(V a, V b) { return _mm256_max_epu8(a, b); }
    LUMO_SIMD_INLINE static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    // ~a & b.
    LUMO_SIMD_INLINE static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    LUMO_SIMD_INLINE static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    // Unsigned bytes to signed ones of the same order, for the signed compare.
    LUMO_SIMD_INLINE static V flip(V a) { return _mm256_xor_si256(a, set1(0x80)); }
    LUMO_SIMD_INLINE static V greater(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    LUMO_SIMD_INLINE static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    // Bit i set when byte i is not zero.
    LUMO_SIMD_INLINE static uint32_t nonzero(V a) {
        return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero())));
    }
    // Writes (column + i, y) for each bit i of `corners` and returns how
    // many. Four slots are written whatever the mask holds, and only its
    // corners are kept: a branch on the count would mostly be mispredicted.
    // Bit 32 stands in for the corners a mask lacks.
    LUMO_SIMD_INLINE static int emit(uint32_t corners, int column, int y, Lumo::ImageRef* out) {
        uint64_t word = corners;
        const int found = __builtin_popcountll(word);
        for (int j = 0; j < 4; ++j, word &= word - 1)
            out[j] = Lumo::ImageRef(column + __builtin_ctzll(word | uint64_t(1) << 32), y);
        for (int j = 4; j < found; ++j, word &= word - 1) out[j] = Lumo::ImageRef(column + __builtin_ctzll(word), y);
        return found;
    }
    // The same for masks with most bits set: each four lanes write four
    // slots at once from a table of where their set bits lie, and keep as
    // many as they hold. Up to three slots past the last corner are written.
    LUMO_SIMD_INLINE static int emit_dense(uint32_t corners, int column, int y, Lumo::ImageRef* out) {
        static_assert(sizeof(Lumo::ImageRef) == 8, "two ints per corner");
        V at = _mm256_set1_epi64x(static_cast<long long>(static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32 |
                                                        static_cast<uint32_t>(column)));
        const V step = _mm256_set1_epi64x(4);
        int found = 0;
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q, corners >>= 4, at = _mm256_add_epi32(at, step)) {
            const unsigned lanes = corners & 15;
            const V offsets = _mm256_load_si256(reinterpret_cast<const V*>(dense_offsets[lanes]));
            _mm256_storeu_si256(reinterpret_cast<V*>(out + found), _mm256_add_epi32(at, offsets));
            found += __builtin_popcount(lanes);
        }
        return found;
    }

    // For each set of four lanes, the lanes it holds in order, as (lane, 0)
    // pairs.
    alignas(32) static const int32_t dense_offsets[16][8];
};

constexpr int32_t dense_entry(int lanes, int slot) {
    for (int lane = 0; lane < 4; ++lane)
        if (lanes >> lane & 1) {
            if (slot == 0) return lane;
            --slot;
        }
    return 0;
}

#define LUMO_DENSE_ROW(m)                                                                            \
    {dense_entry(m, 0), 0, dense_entry(m, 1), 0, dense_entry(m, 2), 0, dense_entry(m, 3), 0}
alignas(32) const int32_t Lanes::dense_offsets[16][8] = {
    LUMO_DENSE_ROW(0),  LUMO_DENSE_ROW(1),  LUMO_DENSE_ROW(2),  LUMO_DENSE_ROW(3),
    LUMO_DENSE_ROW(4),  LUMO_DENSE_ROW(5),  LUMO_DENSE_ROW(6),  LUMO_DENSE_ROW(7),
    LUMO_DENSE_ROW(8),  LUMO_DENSE_ROW(9),  LUMO_DENSE_ROW(10), LUMO_DENSE_ROW(11),
    LUMO_DENSE_ROW(12), LUMO_DENSE_ROW(13), LUMO_DENSE_ROW(14), LUMO_DENSE_ROW(15),
};
#undef LUMO_DENSE_ROW

}  // namespace

#include "lumo/detect/segment_simd_kernel.h"

namespace Lumo {
namespace Internal {

int segment_row_avx2(int n, const unsigned char* row, int y, int width, int stride, int threshold,
                     ImageRef* corners) {
    if (width - 6 < Lanes::width) return segment_row_sse2(n, row, y, width, stride, threshold, corners);
    return scan_row_n(n, row, y, width, stride, threshold, corners);
}

}  // namespace Internal
}  // namespace Lumo

#endif
