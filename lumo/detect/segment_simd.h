// Vectorised segment test: the same corners as the decision trees, found for
// 16 or 32 centres at a time. The processor's best level is chosen at run
// time, so the build itself stays generic.
#pragma once

#include <vector>

#include "lumo/image.h"

namespace Lumo {
namespace Internal {

// The ways a detector can decide its centres, slowest first.
enum class SegmentLevel { Tree, Sse2, Avx2 };

// Whether this processor (and its operating system) can run `level`.
bool segment_level_available(SegmentLevel level);

// The fastest level available here.
SegmentLevel fastest_segment_level();

// Appends the corners of the n-point segment test with a vector level and
// returns true. Returns false, appending nothing, when the level cannot
// decide this call: the tree level, a level the processor lacks, or n
// outside 7 to 12. The caller then runs the tree.
bool segment_test_vector(SegmentLevel level, int n, const BasicImage<unsigned char>& image,
                         std::vector<ImageRef>& corners, int threshold);

// The n-point detector run at `level` (the tree for anything a vector level
// cannot decide); lets tests and benchmarks pin each level.
void segment_test_level(SegmentLevel level, int n, const BasicImage<unsigned char>& image,
                        std::vector<ImageRef>& corners, int threshold);

}  // namespace Internal
}  // namespace Lumo
