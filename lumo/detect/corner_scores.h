// Corners with their scores, and the selections made with them: the
// strongest K of the image, or the strongest K of each cell of a grid.
#pragma once

#include <cstddef>
#include <vector>

#include "lumo/image.h"

namespace Lumo {

// The score of each corner, in list order: the larger of the sums of how far
// its ring pixels lie beyond centre + threshold and beyond centre -
// threshold, the score suppression compares. Each corner must be at least 3
// pixels from every edge, as the detectors produce them.
void corner_scores(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int threshold,
                   std::vector<int>& scores);

// The segment test for arc length n (7 to 12) with every corner's score, in
// raster order; with `nonmax`, only the corners that suppression keeps.
// Both lists are cleared first. Nothing is found for any other n.
void detect_scored(int n, const BasicImage<unsigned char>& image, int threshold, bool nonmax,
                   std::vector<ImageRef>& corners, std::vector<int>& scores);

// Keeps the `max_corners` highest-scoring corners, in their list order;
// equal scores go to the corner earlier in the list. Linear on average.
void select_strongest(std::vector<ImageRef>& corners, std::vector<int>& scores, std::size_t max_corners);

// Keeps the `per_cell` highest-scoring corners of each `cell_size` square
// cell of a grid that starts at (0, 0), with the same tie rule. The corners
// must be in raster order (the cells of one row of cells are then one run of
// the list). cell_size must be positive.
void select_strongest_per_cell(std::vector<ImageRef>& corners, std::vector<int>& scores, int cell_size,
                               std::size_t per_cell);

}  // namespace Lumo
