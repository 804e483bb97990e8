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
    // Writes column + i for each bit i of `corners` and returns how many.
    // Four slots are written whatever the mask holds, and only its corners
    // are kept: a branch on the count would mostly be mispredicted. Bit 32
    // stands in for the corners a mask lacks.
    LUMO_SIMD_INLINE static int emit(uint32_t corners, int column, int* out) {
        uint64_t word = corners;
        const int found = __builtin_popcountll(word);
        for (int j = 0; j < 4; ++j, word &= word - 1) out[j] = column + __builtin_ctzll(word | uint64_t(1) << 32);
        for (int j = 4; j < found; ++j, word &= word - 1) out[j] = column + __builtin_ctzll(word);
        return found;
    }
};

}  // namespace

#include "lumo/detect/segment_simd_kernel.h"

namespace Lumo {
namespace Internal {

int segment_row_avx2(int n, const unsigned char* row, int width, int stride, int threshold, int* columns) {
    if (width - 6 < Lanes::width) return segment_row_sse2(n, row, width, stride, threshold, columns);
    return scan_row_n(n, row, width, stride, threshold, columns);
}

}  // namespace Internal
}  // namespace Lumo

#endif
