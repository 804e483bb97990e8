// The vector segment test with AVX2: 32 centres per step. Only this file's
// functions use AVX2, and they run only where the processor has it.
#include "lumo/internal/segment_simd_rows.h"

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
    // Unsigned bytes to signed ones of the same order, for the signed compare.
    LUMO_SIMD_INLINE static V flip(V a) { return _mm256_xor_si256(a, set1(0x80)); }
    LUMO_SIMD_INLINE static V greater(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    LUMO_SIMD_INLINE static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    LUMO_SIMD_INLINE static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    LUMO_SIMD_INLINE static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    // Bit i set when byte i is not zero.
    LUMO_SIMD_INLINE static uint32_t nonzero(V a) {
        return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero())));
    }
    LUMO_SIMD_INLINE static void store(uint32_t* bits, int index, uint32_t mask) { bits[index / 32] = mask; }
};

}  // namespace

#include "lumo/internal/segment_simd_kernel.h"

namespace Lumo {
namespace Internal {

void segment_row_avx2(int n, const unsigned char* row, int width, const int* offset, int threshold,
                      uint32_t* bits) {
    if (width - 6 < Lanes::width)
        segment_row_sse2(n, row, width, offset, threshold, bits);
    else
        scan_row_n(n, row, width, offset, threshold, bits);
}

// Four slots are written for every word, whatever it holds, and only its
// corners are kept: a branch on each word would mostly be mispredicted.
LUMO_SIMD_TARGET int corner_columns_avx2(const uint32_t* bits, int words, int* columns) {
    int count = 0;
    for (int i = 0; i < words; ++i) {
        uint64_t word = bits[i];
        const int found = __builtin_popcountll(word);
        const int base = 3 + 32 * i;
        int* out = columns + count;
        // Bit 32 stands in for the corners a word lacks.
        for (int j = 0; j < 4; ++j, word &= word - 1) out[j] = base + __builtin_ctzll(word | uint64_t(1) << 32);
        for (int j = 4; j < found; ++j, word &= word - 1) out[j] = base + __builtin_ctzll(word);
        count += found;
    }
    return count;
}

}  // namespace Internal
}  // namespace Lumo

#endif
