#include "lumo/detect/segment_literal.h"

#include <algorithm>

#include "lumo/detect/ring.h"
#include "lumo/detect/segment_simd_rows.h"

namespace Lumo {
namespace Internal {

void segment_test_literal(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners,
                          int threshold) {
    const int width = image.size().x, height = image.size().y;
    if (width <= 6 || height <= 6) return;
    // Beyond this range every comparison already has its final outcome, and
    // c + t, c - t can no longer overflow.
    const int t = std::min(std::max(threshold, -256), 255);
    const int stride = ring_row_stride(image);
    std::vector<ImageRef> row_corners(static_cast<size_t>(width));
    for (int y = 3; y < height - 3; ++y) {
        const int count = segment_row_scalar(n, image[y], y, width, stride, t, row_corners.data());
        corners.insert(corners.end(), row_corners.begin(), row_corners.begin() + count);
    }
}

}  // namespace Internal
}  // namespace Lumo
