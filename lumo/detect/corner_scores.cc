/*
 * Builds and thins parallel lists of corners and scores, where entry i of one belongs to entry i
 * of the other. Scores come from scoring a given list or from running the window detector. The
 * selections stream the pairs through a selector, then refill the same vectors with what it kept.
 */
#include "lumo/detect/corner_scores.h"

#include "lumo/detect/corner_score.h"
#include "lumo/detect/corner_selection.h"
#include "lumo/detect/ring.h"
#include "lumo/detect/window_corners.h"

namespace Lumo {

void corner_scores(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int threshold,
                   std::vector<int>& scores) {
    scores.clear();
    if (corners.empty()) return;
    const Internal::CornerScorer scorer(ring_row_stride(image), threshold);
    scores.reserve(corners.size());
    for (const ImageRef& corner : corners) scores.push_back(scorer.score(&image[corner]));
}

void detect_scored(int n, const BasicImage<unsigned char>& image, int threshold, bool nonmax,
                   std::vector<ImageRef>& corners, std::vector<int>& scores) {
    corners.clear();
    scores.clear();
    if (n < 7 || n > 12) return;
    WindowScratch scratch;
    // The whole image is passed as one window with its top at row 0, deciding every row in one
    // call.
    detect_window_rows(DetectorSettings{n, threshold, nonmax, true}, image, 0, 0, image.size().y, corners, scores,
                       scratch);
}

void select_strongest(std::vector<ImageRef>& corners, std::vector<int>& scores, std::size_t max_corners) {
    if (corners.size() <= max_corners) return;
    StrongestCorners strongest(max_corners);
    for (std::size_t i = 0; i < corners.size(); ++i) strongest.add(corners[i], scores[i]);
    corners.clear();
    scores.clear();
    strongest.take(corners, scores);
}

void select_strongest_per_cell(std::vector<ImageRef>& corners, std::vector<int>& scores, int cell_size,
                               std::size_t per_cell) {
    StrongestPerCell strongest(cell_size, per_cell);
    for (std::size_t i = 0; i < corners.size(); ++i) strongest.add(corners[i], scores[i]);
    // Completes the last row of cells, which no later corner closes; without it take_completed
    // would leave that row's corners out.
    strongest.finish();
    corners.clear();
    scores.clear();
    strongest.take_completed(corners, scores);
}

}  // namespace Lumo
