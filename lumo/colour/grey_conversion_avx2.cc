// The colour-to-grey kernel with AVX2: 32 pixels per step.
// Only this file's functions use AVX2, and they run only where the processor
// has it.
#include "lumo/colour/grey_conversion_rows.h"

#ifdef LUMO_GREY_SIMD_X86

#include <immintrin.h>

#define LUMO_SIMD_TARGET __attribute__((target("avx2")))
#define LUMO_SIMD_INLINE __attribute__((always_inline, target("avx2"))) inline

namespace {

struct Lanes {
    using V = __m256i;
    static constexpr unsigned long pixels = 32;

    // Load k is pixels 8k .. 8k + 7, four in each lane. For 3-byte pixels
    // loads 1 and 2 are one 32-byte load from 4 bytes before their pixels,
    // which puts pixels 8k + 4 .. 8k + 7 at the start of the high lane. Loads
    // 0 and 3 would then reach outside the block and are two 16-byte loads,
    // the last one again from 4 bytes early.
    template <int bpp>
    static constexpr int group_skip(int k, int lane) {
        return bpp != 3 ? 0 : k == 0 ? 0 : k == 3 ? 4 * lane : 4 * (1 - lane);
    }
    template <int bpp>
    LUMO_SIMD_INLINE static V load_group(const unsigned char* block, int k) {
        const unsigned char* low = block + 8 * k * bpp - group_skip<bpp>(k, 0);
        if (bpp == 3 && (k == 0 || k == 3)) {
            const unsigned char* high = block + (8 * k + 4) * bpp - group_skip<bpp>(k, 1);
            return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high), reinterpret_cast<const __m128i*>(low));
        }
        return _mm256_loadu_si256(reinterpret_cast<const V*>(low));
    }
    // Packing leaves the 4-pixel groups as 0, 2, 4, 6 in the low lane and
    // 1, 3, 5, 7 in the high one.
    LUMO_SIMD_INLINE static V in_pixel_order(V a) {
        return _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    LUMO_SIMD_INLINE static V lanes(const signed char* low, const signed char* high) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high), reinterpret_cast<const __m128i*>(low));
    }
    LUMO_SIMD_INLINE static void store(unsigned char* p, V a) { _mm256_storeu_si256(reinterpret_cast<V*>(p), a); }
    LUMO_SIMD_INLINE static V set1_16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    LUMO_SIMD_INLINE static V set1_32(int v) { return _mm256_set1_epi32(v); }
    LUMO_SIMD_INLINE static V shuffle(V a, V index) { return _mm256_shuffle_epi8(a, index); }
    // Unsigned bytes of a times signed bytes of b, pairs summed to 16 bits.
    LUMO_SIMD_INLINE static V madd_8(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    LUMO_SIMD_INLINE static V madd_16(V a, V b) { return _mm256_madd_epi16(a, b); }
    LUMO_SIMD_INLINE static V shift_right_32(V a, int n) { return _mm256_srli_epi32(a, n); }
    LUMO_SIMD_INLINE static V shift_right_16(V a, int n) { return _mm256_srli_epi16(a, n); }
    LUMO_SIMD_INLINE static V mulhi_16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    LUMO_SIMD_INLINE static V pack_32(V a, V b) { return _mm256_packus_epi32(a, b); }
    LUMO_SIMD_INLINE static V pack_16(V a, V b) { return _mm256_packus_epi16(a, b); }
};

}  // namespace

#include "lumo/colour/grey_conversion_kernel.h"

namespace Lumo {
namespace Internal {

void colour_row_to_grey_avx2(int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                             unsigned long count) {
    if (count < Lanes::pixels)
        colour_row_to_grey_sse41(bytes_per_pixel, from, to, count);
    else if (bytes_per_pixel == 4)
        convert_row<4>(from, to, count);
    else
        convert_row<3>(from, to, count);
}

}  // namespace Internal
}  // namespace Lumo

#endif
