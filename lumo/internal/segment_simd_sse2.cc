// The vector segment test with SSE2: 16 centres per step.
#include "lumo/internal/segment_simd_rows.h"

#ifdef LUMO_SEGMENT_SIMD_X86

#include <emmintrin.h>

#include <cstdint>

#define LUMO_SIMD_TARGET __attribute__((target("sse2")))
#define LUMO_SIMD_INLINE __attribute__((always_inline, target("sse2"))) inline

namespace {

struct Lanes {
    using V = __m128i;
    static constexpr int width = 16;

    LUMO_SIMD_INLINE static V load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    LUMO_SIMD_INLINE static V set1(int byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    LUMO_SIMD_INLINE static V zero() { return _mm_setzero_si128(); }
    LUMO_SIMD_INLINE static V adds(V a, V b) { return _mm_adds_epu8(a, b); }
    LUMO_SIMD_INLINE static V subs(V a, V b) { return _mm_subs_epu8(a, b); }
    // Unsigned bytes to signed ones of the same order, for the signed compare.
    LUMO_SIMD_INLINE static V flip(V a) { return _mm_xor_si128(a, set1(0x80)); }
    LUMO_SIMD_INLINE static V greater(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    LUMO_SIMD_INLINE static V and_(V a, V b) { return _mm_and_si128(a, b); }
    LUMO_SIMD_INLINE static V or_(V a, V b) { return _mm_or_si128(a, b); }
    LUMO_SIMD_INLINE static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    // Bit i set when byte i is not zero.
    LUMO_SIMD_INLINE static uint32_t nonzero(V a) {
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero()))) & 0xFFFFu;
    }
    // Blocks of 16 fill the low, then the high half of each word.
    LUMO_SIMD_INLINE static void store(uint32_t* bits, int index, uint32_t mask) {
        if (index % 32 == 0)
            bits[index / 32] = mask;
        else
            bits[index / 32] |= mask << 16;
    }
};

}  // namespace

#include "lumo/internal/segment_simd_kernel.h"

namespace Lumo {
namespace Internal {

void segment_row_sse2(int n, const unsigned char* row, int width, const int* offset, int threshold,
                      uint32_t* bits) {
    if (width - 6 < Lanes::width)
        segment_row_scalar(n, row, width, offset, threshold, bits);
    else
        scan_row_n(n, row, width, offset, threshold, bits);
}

}  // namespace Internal
}  // namespace Lumo

#endif
