// The segment-test detectors: the ring table and the entry points, which run
// the generated decision trees (lumo/internal/segment_trees.cc).
#include "lumo/fast_corner.h"

#include "lumo/internal/segment_trees.h"

namespace Lumo {

// Neighbouring entries are neighbouring ring pixels, and entries k and k + 8 lie opposite each
// other: 1 is (1, 3), 9 is (-1, -3). fast_nonmax_t flattens them to x + y * width, so (1, 3)
// becomes 301 in an image 100 wide. No offset exceeds 3, which is why a window needs three context
// rows.
const ImageRef ring_offsets[16] = {
    ImageRef(0, 3),  ImageRef(1, 3),   ImageRef(2, 2),   ImageRef(3, 1),
    ImageRef(3, 0),  ImageRef(3, -1),  ImageRef(2, -2),  ImageRef(1, -3),
    ImageRef(0, -3), ImageRef(-1, -3), ImageRef(-2, -2), ImageRef(-3, -1),
    ImageRef(-3, 0), ImageRef(-3, 1),  ImageRef(-2, 2),  ImageRef(-1, 3),
};

// `corners` is handed on without being cleared; detect_window_rows empties its list before each
// call.
void segment_test_7(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    Internal::segment_test_tree_7(image, corners, threshold);
}

void segment_test_8(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    Internal::segment_test_tree_8(image, corners, threshold);
}

void segment_test_9(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    Internal::segment_test_tree_9(image, corners, threshold);
}

void segment_test_10(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    Internal::segment_test_tree_10(image, corners, threshold);
}

void segment_test_11(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    Internal::segment_test_tree_11(image, corners, threshold);
}

void segment_test_12(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    Internal::segment_test_tree_12(image, corners, threshold);
}

// Turns a run-time n into one of the fixed-length tests. Positions are relative to `image`: for a
// view starting at row 96, detect_window_rows moves a corner at y = 5 to row 105 - 4 = 101.
void segment_test(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    switch (n) {
        case 7: segment_test_7(image, corners, threshold); break;
        case 8: segment_test_8(image, corners, threshold); break;
        case 9: segment_test_9(image, corners, threshold); break;
        case 10: segment_test_10(image, corners, threshold); break;
        case 11: segment_test_11(image, corners, threshold); break;
        case 12: segment_test_12(image, corners, threshold); break;
        // Any other n, such as 13, leaves `corners` untouched and raises no error.
        default: break;
    }
}

}  // namespace Lumo
