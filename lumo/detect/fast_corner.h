// Segment-test corner detectors. A pixel is a corner when n contiguous pixels
// of the 16-pixel circle of radius 3 around it are all brighter than
// centre + threshold or all darker than centre - threshold. Each detector
// appends the corners it finds, in raster order, to the caller's list.
// The image may be a view with any row stride (a band, a sub-image, a
// strided array): only its own pixels are read, so its last row may end
// where its memory does. Rows more than a third of INT_MAX apart are refused.
#pragma once

#include <vector>

#include "lumo/detect/ring.h"
#include "lumo/image.h"

namespace Lumo {


void segment_test_7(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold);
void segment_test_8(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold);
void segment_test_9(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold);
void segment_test_10(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold);
void segment_test_11(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold);
void segment_test_12(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold);

// The detector for arc length n (7 to 12); nothing for any other n.
void segment_test(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold);

}  // namespace Lumo
