#include "lumo/detect/window_corners.h"

#include <algorithm>

#include "lumo/detect/corner_score.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/detect/ring.h"
#include "lumo/exceptions.h"

namespace Lumo {

namespace {

// The corners of rows [from, to) of `found`, which is in raster order,
// moved down by `shift` rows.
template <class T, class Position>
void append_rows(const std::vector<T>& found, Position position, int from, int to, int shift,
                 std::vector<ImageRef>& corners) {
    // One allocation for all of them: the list grows by doubling otherwise,
    // and each step copies it into fresh pages.
    corners.reserve(corners.size() + found.size());
    for (const T& corner : found) {
        const ImageRef p = position(corner);
        const int y = p.y + shift;
        if (y >= to) break;
        if (y >= from) corners.emplace_back(p.x, y);
    }
}

}  // namespace

void detect_window_rows(const DetectorSettings& settings, const BasicImage<unsigned char>& window, int top, int from,
                        int to, std::vector<ImageRef>& corners, std::vector<int>& scores, WindowScratch& scratch) {
    if (from >= to) return;
    const long long context = window_context_rows(settings.nonmax);
    const long long bottom = static_cast<long long>(top) + window.size().y;
    if (from < top || to > bottom || (top > 0 && top > from - context))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "detection window lacks rows");

    // Only the rows the decided ones depend on: the test of the others
    // would be thrown away.
    const int first = static_cast<int>(std::max<long long>(from - context, top));
    const int last = static_cast<int>(std::min<long long>(to + context, bottom));
    const BasicImage<unsigned char> view =
        window.sub_image(ImageRef(0, first - top), ImageRef(window.size().x, last - first));

    scratch.found.clear();
    segment_test(settings.n, view, scratch.found, settings.threshold);
    const auto plain = [](const ImageRef& p) { return p; };
    const std::size_t already = corners.size();
    if (!settings.nonmax) {
        append_rows(scratch.found, plain, from, to, first, corners);
    } else if (!settings.scores) {
        fast_nonmax_t<ImageRef, collect_pos>(view, scratch.found, settings.threshold, scratch.kept);
        append_rows(scratch.kept, plain, from, to, first, corners);
    } else {
        fast_nonmax_t<std::pair<ImageRef, int>, collect_score>(view, scratch.found, settings.threshold,
                                                               scratch.kept_scored);
        const auto position = [](const std::pair<ImageRef, int>& p) { return p.first; };
        append_rows(scratch.kept_scored, position, from, to, first, corners);
        // The survivors of [from, to) are one run of the kept list.
        auto begin = std::find_if(scratch.kept_scored.begin(), scratch.kept_scored.end(),
                                  [&](const std::pair<ImageRef, int>& p) { return p.first.y + first >= from; });
        scores.reserve(corners.size());
        for (std::size_t i = already; i < corners.size(); ++i, ++begin) scores.push_back(begin->second);
        return;
    }
    if (!settings.scores) return;
    const Internal::CornerScorer scorer(ring_row_stride(view), settings.threshold);
    scores.reserve(corners.size());
    for (std::size_t i = already; i < corners.size(); ++i)
        scores.push_back(scorer.score(&view[ImageRef(corners[i].x, corners[i].y - first)]));
}

}  // namespace Lumo
