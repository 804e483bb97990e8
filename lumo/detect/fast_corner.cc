// The segment-test detectors' entry points. Each entry point runs the vector
// scan where the processor has one and the generated decision trees
// (lumo/detect/segment_trees.cc) everywhere else; both give exactly the same
// corners. For negative thresholds the vector scan tests brighter and darker
// apart; without one, the trees' scans hand them to the literal test.
#include "lumo/detect/fast_corner.h"

#include "lumo/detect/segment_simd.h"
#include "lumo/detect/segment_trees.h"

namespace Lumo {

namespace {

using TreeScan = void (*)(const BasicImage<unsigned char>&, std::vector<ImageRef>&, int);

// The tree runs only when segment_test_vector returns false. Both get the same output list, so a
// false return must leave `corners` as it was, or the tree's corners would be appended after
// partial results.
void run_level(Internal::SegmentLevel level, int n, TreeScan tree, const BasicImage<unsigned char>& image,
               std::vector<ImageRef>& corners, int threshold) {
    if (!Internal::segment_test_vector(level, n, image, corners, threshold)) tree(image, corners, threshold);
}

// n steers the vector scan and `tree` is the fallback for the same arc length, so the two must
// agree; a mismatched pair would make the corners depend on the processor.
void run_fastest(int n, TreeScan tree, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners,
                 int threshold) {
    run_level(Internal::fastest_segment_level(), n, tree, image, corners, threshold);
}

}  // namespace

void segment_test_7(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    run_fastest(7, Internal::segment_test_tree_7, image, corners, threshold);
}

void segment_test_8(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    run_fastest(8, Internal::segment_test_tree_8, image, corners, threshold);
}

void segment_test_9(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    run_fastest(9, Internal::segment_test_tree_9, image, corners, threshold);
}

void segment_test_10(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    run_fastest(10, Internal::segment_test_tree_10, image, corners, threshold);
}

void segment_test_11(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    run_fastest(11, Internal::segment_test_tree_11, image, corners, threshold);
}

void segment_test_12(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    run_fastest(12, Internal::segment_test_tree_12, image, corners, threshold);
}

// An n outside 7 to 12 falls to the default and leaves `corners` as the caller passed it, earlier
// contents included.
void segment_test(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    switch (n) {
        case 7: segment_test_7(image, corners, threshold); break;
        case 8: segment_test_8(image, corners, threshold); break;
        case 9: segment_test_9(image, corners, threshold); break;
        case 10: segment_test_10(image, corners, threshold); break;
        case 11: segment_test_11(image, corners, threshold); break;
        case 12: segment_test_12(image, corners, threshold); break;
        default: break;
    }
}

namespace Internal {

// Same dispatch as the detectors above, but at a level the caller picks instead of the fastest
// one; the tree still steps in when the vector scan returns false.
void segment_test_level(SegmentLevel level, int n, const BasicImage<unsigned char>& image,
                        std::vector<ImageRef>& corners, int threshold) {
    // Ordered by arc length from 7, so n = 9 reads trees[2], segment_test_tree_9.
    const TreeScan trees[] = {segment_test_tree_7,  segment_test_tree_8,  segment_test_tree_9,
                              segment_test_tree_10, segment_test_tree_11, segment_test_tree_12};
    // The range check guards the index: n = 6 would give trees[-1] and n = 13 trees[6], one past
    // the end.
    if (n >= 7 && n <= 12) run_level(level, n, trees[n - 7], image, corners, threshold);
}

}  // namespace Internal

}  // namespace Lumo
