// The segment test evaluated as stated, for any threshold: each ring pixel is
// checked for brighter and for darker separately, so with a negative
// threshold a pixel between c + t and c - t counts in both arcs. The trees
// cannot express a pixel that is both and hand negative thresholds here.
#pragma once

#include <vector>

#include "lumo/image.h"

namespace Lumo {
namespace Internal {

// Appends the corners of the n-point test (n from 7 to 12) of every pixel at
// least 3 from each edge, in raster order.
void segment_test_literal(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners,
                          int threshold);

}  // namespace Internal
}  // namespace Lumo
