// Non-maximal suppression over a raster-ordered corner list. The left and
// right neighbours are the adjacent list entries; the rows above and below
// are reached through the index of each row's first corner and walked by two
// cursors that only move forward, so one pass is linear in corners plus rows.
#include "lumo/fast_nonmax.h"

#include <algorithm>
#include <climits>

#include "lumo/fast_corner.h"

namespace Lumo {

namespace {

// Sum of how far the ring pixels lie beyond the brighter bound, or beyond the
// darker bound, whichever is larger. Summed in 64 bits and capped, because a
// very negative threshold puts every ring pixel far beyond both bounds and
// sixteen such distances overflow an int.
int corner_score(const unsigned char* centre, const int (&offset)[16], int threshold) {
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

// How many corners ahead the score loop prefetches image rows.
constexpr int prefetch_distance = 8;

}  // namespace

template <class T, class Collector>
void fast_nonmax_t(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int threshold,
                   std::vector<T>& result) {
    result.clear();

    const int width = image.size().x, height = image.size().y;
    // Corners are distinct pixels of the image, so their count fits an int.
    const int count = static_cast<int>(corners.size());

    int offset[16];
    for (int k = 0; k < 16; ++k) offset[k] = ring_offsets[k].x + ring_offsets[k].y * width;

    std::vector<int> first_in_row(static_cast<size_t>(height), -1);
    std::vector<int> corner_scores(static_cast<size_t>(count));
    for (int i = 0, previous_row = -1; i < count; ++i) {
        const ImageRef& pos = corners[i];
        if (pos.y != previous_row) {
            first_in_row[pos.y] = i;
            previous_row = pos.y;
        }
        // The ring spans seven rows of a large image: ask for a later
        // corner's rows now so that they are in cache when its turn comes.
        if (i + prefetch_distance < count) {
            const unsigned char* ahead = &image[corners[i + prefetch_distance]];
            for (int dy = -3; dy <= 3; ++dy) __builtin_prefetch(ahead + dy * width);
        }
        corner_scores[i] = corner_score(&image[pos], offset, threshold);
    }

    // Rows of list entries; the end of the list belongs to no row, so every
    // cursor advance and every scan stops there.
    const auto row_of = [&](int j) { return j < count ? corners[j].y : INT_MAX; };

    int upper_cursor = 0, lower_cursor = 0;
    for (int i = 0; i < count; ++i) {
        const int x = corners[i].x, y = corners[i].y, score = corner_scores[i];

        if (i > 0 && corners[i - 1].y == y && corners[i - 1].x == x - 1 && score < corner_scores[i - 1]) continue;
        if (i + 1 < count && corners[i + 1].y == y && corners[i + 1].x == x + 1 && score < corner_scores[i + 1])
            continue;

        bool suppressed = false;
        if (y != 0 && first_in_row[y - 1] != -1) {
            // The cursor never passes corner i, which lies in row y.
            if (row_of(upper_cursor) < y - 1) upper_cursor = first_in_row[y - 1];
            while (row_of(upper_cursor) < y && corners[upper_cursor].x < x - 1) ++upper_cursor;
            for (int j = upper_cursor; !suppressed && row_of(j) < y && corners[j].x <= x + 1; ++j)
                suppressed = score < corner_scores[j];
        }
        if (suppressed) continue;

        if (y != height - 1 && first_in_row[y + 1] != -1) {
            if (row_of(lower_cursor) < y + 1) lower_cursor = first_in_row[y + 1];
            while (row_of(lower_cursor) == y + 1 && corners[lower_cursor].x < x - 1) ++lower_cursor;
            for (int j = lower_cursor; !suppressed && row_of(j) == y + 1 && corners[j].x <= x + 1; ++j)
                suppressed = score < corner_scores[j];
        }
        if (suppressed) continue;

        result.push_back(Collector::collect(corners[i], score));
    }
}

template void fast_nonmax_t<ImageRef, collect_pos>(const BasicImage<unsigned char>&, const std::vector<ImageRef>&,
                                                   int, std::vector<ImageRef>&);
template void fast_nonmax_t<std::pair<ImageRef, int>, collect_score>(const BasicImage<unsigned char>&,
                                                                     const std::vector<ImageRef>&, int,
                                                                     std::vector<std::pair<ImageRef, int>>&);

}  // namespace Lumo
