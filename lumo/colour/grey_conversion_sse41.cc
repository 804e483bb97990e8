// The colour-to-grey kernel with SSSE3 shuffles and SSE4.1 packing: 16
// pixels per step. Only this file's functions use those instructions, and
// they run only where the processor has them.
#include "lumo/colour/grey_conversion_rows.h"

#ifdef LUMO_GREY_SIMD_X86

#include <immintrin.h>

#define LUMO_SIMD_TARGET __attribute__((target("sse4.1")))
#define LUMO_SIMD_INLINE __attribute__((always_inline, target("sse4.1"))) inline

namespace {

struct Lanes {
    using V = __m128i;
    static constexpr unsigned long pixels = 16;

    // Group k is pixels 4k .. 4k + 3. A 16-byte load at the last group of
    // 3-byte pixels would pass the block's end by 4 bytes, so that group is
    // loaded from 4 bytes earlier.
    template <int bpp>
    static constexpr int group_skip(int k, int) { return bpp == 3 && k == 3 ? 4 : 0; }
    template <int bpp>
    LUMO_SIMD_INLINE static V load_group(const unsigned char* block, int k) {
        return _mm_loadu_si128(reinterpret_cast<const V*>(block + 4 * k * bpp - group_skip<bpp>(k, 0)));
    }
    // Packing already leaves groups 0 to 3 in order.
    LUMO_SIMD_INLINE static V in_pixel_order(V a) { return a; }
    LUMO_SIMD_INLINE static V lanes(const signed char* low, const signed char*) {
        return _mm_loadu_si128(reinterpret_cast<const V*>(low));
    }
    LUMO_SIMD_INLINE static void store(unsigned char* p, V a) { _mm_storeu_si128(reinterpret_cast<V*>(p), a); }
    LUMO_SIMD_INLINE static V set1_16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    LUMO_SIMD_INLINE static V set1_32(int v) { return _mm_set1_epi32(v); }
    LUMO_SIMD_INLINE static V shuffle(V a, V index) { return _mm_shuffle_epi8(a, index); }
    // Unsigned bytes of a times signed bytes of b, pairs summed to 16 bits.
    LUMO_SIMD_INLINE static V madd_8(V a, V b) { return _mm_maddubs_epi16(a, b); }
    LUMO_SIMD_INLINE static V madd_16(V a, V b) { return _mm_madd_epi16(a, b); }
    LUMO_SIMD_INLINE static V shift_right_32(V a, int n) { return _mm_srli_epi32(a, n); }
    LUMO_SIMD_INLINE static V shift_right_16(V a, int n) { return _mm_srli_epi16(a, n); }
    LUMO_SIMD_INLINE static V mulhi_16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    LUMO_SIMD_INLINE static V pack_32(V a, V b) { return _mm_packus_epi32(a, b); }
    LUMO_SIMD_INLINE static V pack_16(V a, V b) { return _mm_packus_epi16(a, b); }
};

}  // namespace

#include "lumo/colour/grey_conversion_kernel.h"

namespace Lumo {
namespace Internal {

void colour_row_to_grey_sse41(int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                              unsigned long count) {
    if (count < Lanes::pixels)
        colour_row_to_grey_scalar(bytes_per_pixel, from, to, count);
    else if (bytes_per_pixel == 4)
        convert_row<4>(from, to, count);
    else
        convert_row<3>(from, to, count);
}

}  // namespace Internal
}  // namespace Lumo

#endif
