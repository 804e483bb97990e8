// The segment test, and the test with scores and suppression, of one image
// on several threads: the image's rows are split into bands on the band
// pipeline's pool of workers. The results are those of the one-threaded
// entries (fast_corner.h, corner_scores.h), for every thread count.
#pragma once

#include <vector>

#include "lumo/image.h"

namespace Lumo {

// As segment_test(n, image, corners, threshold): appends the corners of arc
// length n (7 to 12; nothing for any other n) in raster order, on `threads`
// threads (0: one per processor the process may use).
void segment_test(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold,
                  int threads);

// As detect_scored(n, image, threshold, nonmax, corners, scores), on
// `threads` threads (0: one per processor the process may use); both lists
// are cleared first. With `nonmax`, this is the suppression on threads too.
void detect_scored(int n, const BasicImage<unsigned char>& image, int threshold, bool nonmax,
                   std::vector<ImageRef>& corners, std::vector<int>& scores, int threads);

}  // namespace Lumo
