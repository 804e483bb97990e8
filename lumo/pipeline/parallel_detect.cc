/*
 * Both entries turn their arguments into detector settings and pass them to find_image_corners,
 * one appending corners alone, the other replacing corners and scores.
 */
#include "lumo/pipeline/parallel_detect.h"

#include "lumo/detect/window_corners.h"
#include "lumo/pipeline/image_corners.h"

namespace Lumo {

void segment_test(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold,
                  int threads) {
    if (n < 7 || n > 12) return;
    std::vector<ImageRef> found;
    std::vector<int> no_scores;
    find_image_corners(image, DetectorSettings{n, threshold, false, false}, threads, found, no_scores);
    // An empty list takes over the found buffer without copying; otherwise earlier corners stay in
    // front.
    if (corners.empty())
        corners.swap(found);
    else
        corners.insert(corners.end(), found.begin(), found.end());
}

void detect_scored(int n, const BasicImage<unsigned char>& image, int threshold, bool nonmax,
                   std::vector<ImageRef>& corners, std::vector<int>& scores, int threads) {
    // Cleared before the range check, so n = 13 leaves both lists empty, not stale.
    corners.clear();
    scores.clear();
    if (n < 7 || n > 12) return;
    find_image_corners(image, DetectorSettings{n, threshold, nonmax, true}, threads, corners, scores);
}

}  // namespace Lumo
