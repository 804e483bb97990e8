// The per-level row kernels behind colour_row_to_grey and what they share.
//
// With X = 299r + 587g + 114b (an integer), the double sum times 255 lies
// within about 1e-13 of X / 1000. Unless X is a multiple of 1000 the
// quotient is at least 0.001 from an integer, so the grey is floor(X / 1000)
// exactly. On a multiple of 1000 the double sum may fall just below the
// integer: grey pixels (r == g == b, X = 1000 r) take their value from the
// bitmap below, any other such pixel the double sum itself. The tests check
// every byte colour at every level.
#pragma once

namespace Lumo {
namespace Internal {

// Bit v % 8 of byte v / 8 is set when the grey pixel (v, v, v) comes out as
// v - 1 rather than v.
const unsigned char* grey_pixels_losing_one();

// The double sum for one pixel of `bytes_per_pixel` bytes, red first.
unsigned char grey_of_pixel(const unsigned char* pixel);

// Portable: the double sum for every pixel.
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
