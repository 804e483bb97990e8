// The per-row kernels behind the vector segment test, one per level. Each
// decides the centres x = 3 .. width - 4 of one image row, for a threshold of
// -256 to 255, writes each corner, in order, to `corners` as (x, y) and
// returns how many. `corners` needs room for width - 2 entries: the vector
// kernels may write a few slots past their last corner. `row` points at
// pixel 0 of the row, which must have 3 rows above and below it; the image's
// rows start `stride` bytes apart (stride >= width, 3 * stride + 3 within an
// int). Only columns 0 .. width - 1 of the seven rows are read, so a view's
// last row may end where its memory does.
#pragma once

#include "lumo/image_ref.h"

namespace Lumo {
namespace Internal {

// Portable per-centre test, used for rows too narrow for one vector. It tests
// brighter and darker separately, so it is the literal test for any threshold
// from -256 to 255.
int segment_row_scalar(int n, const unsigned char* row, int y, int width, int stride, int threshold,
                       ImageRef* corners);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define LUMO_SEGMENT_SIMD_X86 1
// 16 centres per step; narrower rows go to the scalar kernel.
int segment_row_sse2(int n, const unsigned char* row, int y, int width, int stride, int threshold,
                     ImageRef* corners);
// 32 centres per step; narrower rows go to the SSE2 kernel. Needs POPCNT and
// BMI1 as well, which every processor with AVX2 has.
int segment_row_avx2(int n, const unsigned char* row, int y, int width, int stride, int threshold,
                     ImageRef* corners);
#endif

}  // namespace Internal
}  // namespace Lumo
