// The colour-to-grey kernel with AVX2: 32 pixels per step, 16 in each lane.
// Only this file's functions use AVX2, and they run only where the processor
// has it.
#include "lumo/internal/grey_conversion_rows.h"

#ifdef LUMO_GREY_SIMD_X86

#include <immintrin.h>

#include <cstdint>

// The attribute applies per function, so AVX2 intrinsics compile here without the whole file being
// built for AVX2.
#define LUMO_SIMD_TARGET __attribute__((target("avx2")))
// A caller must carry the AVX2 target too, because the compiler refuses to inline an always_inline
// function into one that lacks it.
#define LUMO_SIMD_INLINE __attribute__((always_inline, target("avx2"))) inline

namespace {

// Stateless wrappers that treat a 256-bit register as two 16-byte lanes. Shuffles and packs never
// move bytes across the lanes, so each lane holds its own run of pixels from load to store.
struct Lanes {
    using V = __m256i;
    static constexpr unsigned long pixels = 32;

    // 16 bytes at p into the low lane, 16 at p + lane_stride into the high.
    LUMO_SIMD_INLINE static V load_lanes(const unsigned char* p, unsigned long lane_stride) {
        // Neither load needs alignment, but 16 bytes must be readable at both places: a
        // lane_stride of 48 reads bytes 0 to 15 and 48 to 63.
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + lane_stride));
        // The cast leaves the upper half undefined; the insert then fills it.
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    LUMO_SIMD_INLINE static void store(unsigned char* p, V a) { _mm256_storeu_si256(reinterpret_cast<V*>(p), a); }
    LUMO_SIMD_INLINE static V broadcast(const signed char* bytes16) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes16)));
    }
    LUMO_SIMD_INLINE static V set1_8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    LUMO_SIMD_INLINE static V set1_16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    LUMO_SIMD_INLINE static V set1_32(int v) { return _mm256_set1_epi32(v); }
    // Indices count within a lane, and an index byte with its top bit set yields 0.
    LUMO_SIMD_INLINE static V shuffle(V a, V index) { return _mm256_shuffle_epi8(a, index); }
    // Unsigned bytes of a times signed bytes of b, pairs summed to 16 bits.
    LUMO_SIMD_INLINE static V madd_8(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    LUMO_SIMD_INLINE static V madd_16(V a, V b) { return _mm256_madd_epi16(a, b); }
    LUMO_SIMD_INLINE static V add_8(V a, V b) { return _mm256_add_epi8(a, b); }
    LUMO_SIMD_INLINE static V sub_8(V a, V b) { return _mm256_sub_epi8(a, b); }
    LUMO_SIMD_INLINE static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    LUMO_SIMD_INLINE static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    // ~a & b.
    LUMO_SIMD_INLINE static V and_not(V a, V b) { return _mm256_andnot_si256(a, b); }
    LUMO_SIMD_INLINE static V shift_right_32(V a, int n) { return _mm256_srli_epi32(a, n); }
    LUMO_SIMD_INLINE static V shift_right_16(V a, int n) { return _mm256_srli_epi16(a, n); }
    // Unsigned high half of the 32-bit product: 0x8000 times 4 gives 2.
    LUMO_SIMD_INLINE static V mulhi_16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    LUMO_SIMD_INLINE static V mullo_16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    LUMO_SIMD_INLINE static V equal_8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    LUMO_SIMD_INLINE static V equal_16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    LUMO_SIMD_INLINE static V equal_32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    // Clamps signed input to 0..65535. The result is ordered a low, b low, a high, b high, lane by
    // lane.
    LUMO_SIMD_INLINE static V pack_32(V a, V b) { return _mm256_packus_epi32(a, b); }
    LUMO_SIMD_INLINE static V pack_16(V a, V b) { return _mm256_packus_epi16(a, b); }
    // Signed saturation keeps -1 as -1, so all-ones compare masks survive narrowing; pack_32 would
    // turn them into 0.
    LUMO_SIMD_INLINE static V pack_signed_32(V a, V b) { return _mm256_packs_epi32(a, b); }
    LUMO_SIMD_INLINE static V pack_signed_16(V a, V b) { return _mm256_packs_epi16(a, b); }
    LUMO_SIMD_INLINE static bool all_zero(V a) { return _mm256_testz_si256(a, a) != 0; }
    // Unsigned, so that a set bit 31 is not smeared by a right shift.
    LUMO_SIMD_INLINE static uint32_t byte_mask(V a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
};

}  // namespace

#include "lumo/internal/grey_conversion_kernel.h"

namespace Lumo {
namespace Internal {

void colour_row_to_grey_avx2(int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                             unsigned long count) {
    // 31 pixels cannot fill one step and take the SSE4.1 path; 32 stay here. Any pixel size other
    // than 4 is then read as 3 bytes.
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
