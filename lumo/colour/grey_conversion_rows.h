// The per-level row kernels behind colour_row_to_grey. Each gives every
// pixel exactly Pixel::Internal::grey_from_byte_rgb, floor((299 r + 587 g +
// 114 b) / 1000); the tests check every byte colour at every level.
#pragma once

namespace Lumo {
namespace Internal {

// Portable: one pixel at a time.
void colour_row_to_grey_scalar(int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                               unsigned long count);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define LUMO_GREY_SIMD_X86 1
// 16 pixels per step (SSSE3 shuffles, SSE4.1 packing); shorter rows go to
// the scalar kernel.
void colour_row_to_grey_sse41(int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                              unsigned long count);
// 32 pixels per step; shorter rows go to the SSE4.1 kernel.
void colour_row_to_grey_avx2(int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                             unsigned long count);
#endif

}  // namespace Internal
}  // namespace Lumo
