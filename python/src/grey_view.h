// Grey pixels as the detectors read them, where they lie: rows of `width`
// bytes, `stride` bytes apart (stride >= width), so that a slice of a larger
// image is used in place.
#pragma once

#include <vector>

#include "lumo/image.h"

namespace segcorner {

struct GreyView {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    long stride = 0;

    bool contiguous() const { return stride == width; }

    // The view as an image of `stride`-wide rows. Its columns from `width`
    // on, and the end of its last row, lie outside the view: a caller may
    // only look at the ring pixels of centres inside the view, which stay
    // between the view's first and last byte.
    Lumo::BasicImage<unsigned char> rows_at_stride() const {
        return Lumo::BasicImage<unsigned char>(const_cast<unsigned char*>(pixels),
                                               Lumo::ImageRef(static_cast<int>(stride), height));
    }
};

// The segment test for arc length n on the view, appending its corners in
// raster order, exactly as the library's detector on a copy of the view.
void find_corners(const GreyView& view, int n, int threshold, std::vector<Lumo::ImageRef>& corners);

}  // namespace segcorner
