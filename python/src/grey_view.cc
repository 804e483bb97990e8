#include "python/src/grey_view.h"

#include <cstring>

#include "lumo/detect/fast_corner.h"

namespace segcorner {

namespace {

// Rows a centre's ring spans: the centre's and three on each side.
constexpr int ring_rows = 7;

}  // namespace

void find_corners(const GreyView& view, int n, int threshold, std::vector<Lumo::ImageRef>& corners) {
    if (view.contiguous()) {
        Lumo::segment_test(n, Lumo::BasicImage<unsigned char>(const_cast<unsigned char*>(view.pixels),
                                                              Lumo::ImageRef(view.width, view.height)),
                           corners, threshold);
        return;
    }
    if (view.width < ring_rows || view.height < ring_rows) return;

    // The detector needs rows of stride == width, so it scans the rows at
    // their full stride and the corners beyond the view's columns are
    // dropped: a centre inside the view reads only pixels of the view. All
    // rows but the last are whole at that stride; the last one ends at the
    // view's last byte, and what follows may not be readable. So the scan
    // stops a row short, and the last row of centres, which needs the last
    // row, is found in a copy of its seven rows.
    const Lumo::BasicImage<unsigned char> all_but_last(const_cast<unsigned char*>(view.pixels),
                                                       Lumo::ImageRef(static_cast<int>(view.stride), view.height - 1));
    const std::size_t first = corners.size();
    Lumo::segment_test(n, all_but_last, corners, threshold);
    std::size_t kept = first;
    for (std::size_t i = first; i < corners.size(); ++i) {
        corners[kept] = corners[i];
        kept += corners[i].x < view.width - 3;
    }
    corners.resize(kept);

    std::vector<unsigned char> last_rows(static_cast<std::size_t>(ring_rows) * view.width);
    const int top = view.height - ring_rows;
    for (int y = 0; y < ring_rows; ++y)
        std::memcpy(&last_rows[static_cast<std::size_t>(y) * view.width], view.pixels + (top + y) * view.stride,
                    view.width);
    const std::size_t tail = corners.size();
    Lumo::segment_test(n, Lumo::BasicImage<unsigned char>(last_rows.data(), Lumo::ImageRef(view.width, ring_rows)),
                       corners, threshold);
    for (std::size_t i = tail; i < corners.size(); ++i) corners[i].y += top;
}

}  // namespace segcorner
