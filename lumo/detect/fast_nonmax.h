// Non-maximal suppression of segment-test corners: a corner survives when no
// corner at one of its eight neighbouring pixels has a strictly higher score.
#pragma once

#include <utility>
#include <vector>

#include "lumo/image.h"

namespace Lumo {

// Collectors turn a surviving corner and its score into one result element.
struct collect_pos {
    static ImageRef collect(const ImageRef& pos, int) { return pos; }
};
struct collect_score {
    static std::pair<ImageRef, int> collect(const ImageRef& pos, int score) { return std::make_pair(pos, score); }
};

// A corner's score is the sum of how far its ring pixels lie beyond the
// brighter bound (centre + threshold) or beyond the darker bound (centre -
// threshold), whichever sum is larger. A corner survives when no corner at
// one of its eight neighbouring pixels scores strictly higher, so equal
// neighbours keep each other.
// `corners` must be in raster order without duplicates, each at least 3
// pixels from every edge, as the detectors produce them. `result` is
// cleared first and receives the survivors in list order.
template <class T, class Collector>
void fast_nonmax_t(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int threshold,
                   std::vector<T>& result);

}  // namespace Lumo
