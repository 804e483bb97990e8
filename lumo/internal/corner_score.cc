// The exact score and the byte-range fast path's ring masks.
#include "lumo/internal/corner_score.h"

#include <algorithm>
#include <climits>

#include "lumo/fast_corner.h"

namespace Lumo {
namespace Internal {

int corner_score_exact(const unsigned char* centre, const int (&offset)[16], int threshold) {
    const long long c = *centre;
    const long long bright_bound = c + threshold, dark_bound = c - threshold;
    long long bright_sum = 0, dark_sum = 0;
    // Branch-free: which ring pixels lie beyond a bound is unpredictable.
    for (int k = 0; k < 16; ++k) {
        const long long v = centre[offset[k]];
        bright_sum += std::max(v - bright_bound, 0LL);
        dark_sum += std::max(dark_bound - v, 0LL);
    }
    const long long score = bright_sum > dark_sum ? bright_sum : dark_sum;
    return score > INT_MAX ? INT_MAX : static_cast<int>(score);
}

CornerScorer::CornerScorer(int width, int threshold) : width(width), threshold(threshold) {
    for (int k = 0; k < 16; ++k) offset[k] = ring_offsets[k].x + ring_offsets[k].y * width;
#if defined(__SSE2__)
    // Bytes of the gathered register that hold ring pixels, per load pair;
    // together the four masks cover each of the 16 bytes exactly once.
    // Low half: rows above loaded from x - 3, and x - 3 of the centre row in
    // byte 7. High half: rows below loaded from x - 4, and x + 3 of the
    // centre row in byte 8.
    const auto bytes = [](unsigned long long low, unsigned long long high) {
        return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    };
    ring_mask_3 = bytes(0x000000FFFFFF0000u, 0x0000FFFFFF000000u);  // x-1, x, x+1
    ring_mask_2 = bytes(0x0000FF000000FF00u, 0x00FF000000FF0000u);  // x-2, x+2
    ring_mask_1 = bytes(0x00FF0000000000FFu, 0xFF0000000000FF00u);  // x-3, x+3
    ring_mask_0 = bytes(0xFF00000000000000u, 0x00000000000000FFu);  // x-3, x+3 of the centre row
    // A threshold above 255 clamps both bounds just as 255 does. A negative
    // one, -m, keeps both bounds in range only for m <= c <= 255 - m, which
    // no centre meets once m exceeds 127.
    const int magnitude = threshold < 0 ? (threshold < -255 ? 256 : -threshold) : std::min(threshold, 255);
    raise = _mm_set1_epi8(static_cast<char>(threshold < 0 ? 0 : magnitude));
    lower = _mm_set1_epi8(static_cast<char>(threshold < 0 ? std::min(magnitude, 255) : 0));
    lowest_byte_centre = threshold < 0 ? magnitude : 0;
    highest_byte_centre = threshold < 0 ? 255 - magnitude : 255;
#endif
}

}  // namespace Internal
}  // namespace Lumo
