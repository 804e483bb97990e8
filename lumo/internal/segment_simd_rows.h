// The per-row kernels behind the vector segment test, one per level. Each
// decides the centres x = 3 .. width - 4 of one image row, for a threshold of
// 0 to 255, and sets bit i % 32 of bits[i / 32] when centre 3 + i is a corner,
// clearing the other bits of those words ((width - 6 + 31) / 32 of them).
// `row` points at pixel 0 of the row, which must have 3 rows above and below
// it, and `offset` holds the 16 linear ring offsets for this width.
#pragma once

#include <cstdint>

namespace Lumo {
namespace Internal {

// Portable per-centre test, used for rows too narrow for one vector.
void segment_row_scalar(int n, const unsigned char* row, int width, const int* offset, int threshold,
                        uint32_t* bits);

// Writes the column of each corner set in bits[0 .. words - 1], in order, to
// `columns` (room for 32 * words + 4 entries) and returns how many.
int corner_columns_scalar(const uint32_t* bits, int words, int* columns);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define LUMO_SEGMENT_SIMD_X86 1
// 16 centres per step; narrower rows go to the scalar kernel.
void segment_row_sse2(int n, const unsigned char* row, int width, const int* offset, int threshold,
                      uint32_t* bits);
// 32 centres per step; narrower rows go to the SSE2 kernel. Needs POPCNT and
// BMI1 as well, which every processor with AVX2 has.
void segment_row_avx2(int n, const unsigned char* row, int width, const int* offset, int threshold,
                      uint32_t* bits);
int corner_columns_avx2(const uint32_t* bits, int words, int* columns);
#endif

}  // namespace Internal
}  // namespace Lumo
