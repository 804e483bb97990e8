// The circle of the segment test: 16 pixels at radius 3, starting three rows
// below the centre and running through the right side, the top and the left
// side; neighbouring indices are neighbouring pixels and index 15 neighbours
// index 0. Every detector, the score and the tree generator read it here.
#pragma once

#include <climits>

#include "lumo/exceptions.h"
#include "lumo/image.h"
#include "lumo/image_ref.h"

namespace Lumo {

constexpr int ring_size = 16;

inline constexpr ImageRef ring_offsets[ring_size] = {
    ImageRef(0, 3),  ImageRef(1, 3),   ImageRef(2, 2),   ImageRef(3, 1),
    ImageRef(3, 0),  ImageRef(3, -1),  ImageRef(2, -2),  ImageRef(1, -3),
    ImageRef(0, -3), ImageRef(-1, -3), ImageRef(-2, -2), ImageRef(-3, -1),
    ImageRef(-3, 0), ImageRef(-3, 1),  ImageRef(-2, 2),  ImageRef(-1, 3),
};

// The ring as element steps from the centre in rows of `row_length` elements.
inline void ring_element_offsets(long row_length, int offsets[ring_size]) {
    for (int k = 0; k < ring_size; ++k)
        offsets[k] = static_cast<int>(ring_offsets[k].x + ring_offsets[k].y * row_length);
}

// The row stride of `image` as the detectors and the score take it: their
// ring offsets are ints, so rows so far apart that three of them overflow an
// int are refused rather than read at a wrapped offset.
inline int ring_row_stride(const BasicImage<unsigned char>& image) {
    if (image.row_stride() > (INT_MAX - 3) / 3)
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "image rows too far apart for the segment test");
    return static_cast<int>(image.row_stride());
}

}  // namespace Lumo
