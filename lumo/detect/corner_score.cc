// The exact score and the byte-range fast path's ring masks.
#include "lumo/detect/corner_score.h"

#include <algorithm>
#include <climits>

#include "lumo/detect/ring.h"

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

#if defined(__SSE2__)
namespace {

// Where score_bytes gathers a ring pixel: the low half holds the rows above,
// loaded from x - 3, and x - 3 of the centre row in byte 7; the high half the
// rows below, loaded from x - 4, and x + 3 of the centre row in byte 8.
int gathered_byte(const ImageRef& step) {
    if (step.y < 0) return step.x + 3;
    if (step.y > 0) return 8 + step.x + 4;
    return step.x < 0 ? 7 : 8;
}

}  // namespace
#endif

CornerScorer::CornerScorer(int row_stride, int threshold) : stride(row_stride), threshold(threshold) {
    ring_element_offsets(row_stride, offset);
#if defined(__SSE2__)
    // Bytes of the gathered register that hold ring pixels, per load pair
    // (index: distance from the centre row); together the four masks cover
    // each of the 16 bytes exactly once.
    alignas(16) unsigned char masks[4][16] = {};
    for (const ImageRef& step : ring_offsets) masks[step.y < 0 ? -step.y : step.y][gathered_byte(step)] = 0xFF;
    const auto mask = [&masks](int distance) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(masks[distance]));
    };
    ring_mask_3 = mask(3);
    ring_mask_2 = mask(2);
    ring_mask_1 = mask(1);
    ring_mask_0 = mask(0);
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
