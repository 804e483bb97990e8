// Non-maximal suppression over a raster-ordered corner list, one row of
// corners at a time. The scores of the row under judgement and of the rows
// of corners before and after it sit in dense rows indexed by x, so each
// corner reads its eight neighbours directly instead of searching for them;
// pixels without a corner hold -1, below every score. One pass scores the
// next row, judges the current one and wipes the previous one's entries, so
// the work is linear in the corners plus the image width.
#include "lumo/detect/fast_nonmax.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lumo/detect/corner_score.h"
#include "lumo/detect/ring.h"

namespace Lumo {

namespace {

constexpr int no_corner = -1;

// How many corners ahead the scoring prefetches the image.
constexpr int prefetch_distance = 16;

// The corners [begin, end) of the list, all in row y, with their scores
// spread over `scores` at their x.
struct CornerRow {
    int begin, end;
    long long y;
    int* scores;
};

// Whether a corner scoring `score` has a neighbour scoring higher: at
// up[-1..1], here[-1], here[1] or down[-1..1] of its dense rows.
bool beaten(const int* up, const int* here, const int* down, int score) {
#if defined(__SSE2__)
    // Four entries per row from x - 1; the fourth (x + 2) and the corner's
    // own entry are masked off the comparison.
    const __m128i s = _mm_set1_epi32(score);
    const auto higher = [&](const int* row) {
        return _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row - 1)), s);
    };
    const int vertical = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(higher(up), higher(down))));
    const int sideways = _mm_movemask_ps(_mm_castsi128_ps(higher(here)));
    return ((vertical & 7) | (sideways & 5)) != 0;
#else
    const int best = std::max({up[-1], up[0], up[1], here[-1], here[1], down[-1], down[0], down[1]});
    return score < best;
#endif
}

// `InBytes`: every centre takes the byte path of the score.
template <bool InBytes, class T, class Collector>
void suppress(const unsigned char* const pixels, const int width, const long row_stride,
              const Internal::CornerScorer& scorer, const std::vector<ImageRef>& corners, std::vector<T>& result) {
    // Corners are distinct pixels of the image, so their count fits an int.
    const int count = static_cast<int>(corners.size());
    const auto centre_of = [&](int i) { return pixels + corners[i].y * row_stride + corners[i].x; };

    // Three dense rows that take turns, and a fourth that stays empty and
    // stands in for a neighbour row without corners. Spare columns, one on
    // the left and two on the right, keep x - 1 to x + 2 inside the row for
    // every x in the image.
    const size_t stride = static_cast<size_t>(width) + 3;
    std::vector<int> dense(4 * stride, no_corner);
    int* const empty_row = dense.data() + 3 * stride + 1;

    const auto next_row = [&](int begin, int* scores) {
        CornerRow row{begin, begin, begin < count ? corners[begin].y : 0LL, scores};
        for (; row.end < count && corners[row.end].y == row.y; ++row.end) {
            // Of the seven rows a ring spans, the lowest is the one the
            // corners of earlier rows have not brought into cache yet: ask
            // for a later corner's now so that it is there when its turn comes.
            if (row.end + prefetch_distance < count) {
                const unsigned char* ahead = centre_of(row.end + prefetch_distance);
                __builtin_prefetch(ahead + 3 * row_stride);
            }
            const unsigned char* const centre = centre_of(row.end);
            scores[corners[row.end].x] = InBytes ? scorer.score_in_bytes(centre) : scorer.score(centre);
        }
        return row;
    };

    // Each corner of a row gets a slot, and the write index advances only
    // past survivors: no branch on the unpredictable outcome. The room for
    // every corner is reserved but only touched as far as it is used.
    result.reserve(corners.size());
    size_t kept = 0;

    CornerRow previous{0, 0, 0, dense.data() + 1};
    CornerRow current = next_row(0, dense.data() + stride + 1);
    int* spare = dense.data() + 2 * stride + 1;
    while (current.begin < count) {
        const CornerRow next = next_row(current.end, spare);
        const int* const above =
            previous.end > previous.begin && previous.y + 1 == current.y ? previous.scores : empty_row;
        const int* const below = next.end > next.begin && next.y == current.y + 1 ? next.scores : empty_row;

        result.resize(kept + static_cast<size_t>(current.end - current.begin));
        for (int i = current.begin; i < current.end; ++i) {
            const int x = corners[i].x;
            const int* const up = above + x;
            const int* const here = current.scores + x;
            const int* const down = below + x;
            const int score = here[0];
            result[kept] = Collector::collect(corners[i], score);
            kept += !beaten(up, here, down, score);
        }

        for (int i = previous.begin; i < previous.end; ++i) previous.scores[corners[i].x] = no_corner;
        spare = previous.scores;
        previous = current;
        current = next;
    }
    result.resize(kept);
}

}  // namespace

template <class T, class Collector>
void fast_nonmax_t(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int threshold,
                   std::vector<T>& result) {
    result.clear();
    if (corners.empty()) return;
    const int stride = ring_row_stride(image);
    const Internal::CornerScorer scorer(stride, threshold);
    if (scorer.bytes_always_exact())
        suppress<true, T, Collector>(image.data(), image.size().x, stride, scorer, corners, result);
    else
        suppress<false, T, Collector>(image.data(), image.size().x, stride, scorer, corners, result);
}

template void fast_nonmax_t<ImageRef, collect_pos>(const BasicImage<unsigned char>&, const std::vector<ImageRef>&, int,
                                                   std::vector<ImageRef>&);
template void fast_nonmax_t<std::pair<ImageRef, int>, collect_score>(const BasicImage<unsigned char>&,
                                                                     const std::vector<ImageRef>&, int,
                                                                     std::vector<std::pair<ImageRef, int>>&);

}  // namespace Lumo
