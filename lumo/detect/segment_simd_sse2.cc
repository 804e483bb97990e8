// The vector segment test with SSE2: 16 centres per step.
#include "lumo/detect/segment_simd_rows.h"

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
    LUMO_SIMD_INLINE static V min(V a, V b) { return _mm_min_epu8(a, b); }
    LUMO_SIMD_INLINE static V max(V a, V b) { return _mm_max_epu8(a, b); }
    LUMO_SIMD_INLINE static V and_(V a, V b) { return _mm_and_si128(a, b); }
    // ~a & b.
    LUMO_SIMD_INLINE static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    LUMO_SIMD_INLINE static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    // Unsigned bytes to signed ones of the same order, for the signed compare.
    LUMO_SIMD_INLINE static V flip(V a) { return _mm_xor_si128(a, set1(0x80)); }
    LUMO_SIMD_INLINE static V greater(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    LUMO_SIMD_INLINE static V or_(V a, V b) { return _mm_or_si128(a, b); }
    // Bit i set when byte i is not zero.
    LUMO_SIMD_INLINE static uint32_t nonzero(V a) {
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero()))) & 0xFFFFu;
    }
    // Writes (column + i, y) for each bit i of `corners` and returns how many.
    LUMO_SIMD_INLINE static int emit(uint32_t corners, int column, int y, Lumo::ImageRef* out) {
        int found = 0;
        for (; corners != 0; corners &= corners - 1) out[found++] = Lumo::ImageRef(column + __builtin_ctz(corners), y);
        return found;
    }
    LUMO_SIMD_INLINE static int emit_dense(uint32_t corners, int column, int y, Lumo::ImageRef* out) {
        return emit(corners, column, y, out);
    }
};

}  // namespace

#include "lumo/detect/segment_simd_kernel.h"

namespace Lumo {
namespace Internal {

int segment_row_sse2(int n, const unsigned char* row, int y, int width, int stride, int threshold,
                     ImageRef* corners) {
    if (width - 6 < Lanes::width) return segment_row_scalar(n, row, y, width, stride, threshold, corners);
    return scan_row_n(n, row, y, width, stride, threshold, corners);
}

}  // namespace Internal
}  // namespace Lumo

#endif
