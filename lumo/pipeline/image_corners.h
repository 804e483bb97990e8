// The corners of an image held in memory, through the band pipeline: its
// rows are lent to the pipeline in place, whatever their stride, and the
// corners collected in raster order.
#pragma once

#include <vector>

#include "lumo/detect/window_corners.h"
#include "lumo/image.h"

namespace Lumo {

// The corners (and with settings.scores their scores) of `image`, on
// `threads` threads (0: one per processor the process may use); the same
// for every count. Both lists are cleared first.
void find_image_corners(const BasicImage<unsigned char>& image, const DetectorSettings& settings, int threads,
                        std::vector<ImageRef>& corners, std::vector<int>& scores);

}  // namespace Lumo
