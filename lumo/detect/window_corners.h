// Detection on a window of consecutive image rows: the corners (and scores)
// of some of its rows, exactly as the whole image would give them. Bands of
// an image too large to hold, or decided on several threads, go through here.
#pragma once

#include <utility>
#include <vector>

#include "lumo/image.h"

namespace Lumo {

// What to detect: arc length n (7 to 12; nothing for any other n), threshold,
// and whether non-maximal suppression keeps only the local maxima.
struct DetectorSettings {
    int n = 9;
    int threshold = 20;
    bool nonmax = false;
    // Whether each corner's score is wanted too.
    bool scores = true;
};

// Rows a window needs above and below the rows it decides: the ring spans 3,
// and suppression compares with the corners of the next row out.
inline int window_context_rows(bool nonmax) { return nonmax ? 4 : 3; }

// Working lists reused from one window to the next.
struct WindowScratch {
    std::vector<ImageRef> found;
    std::vector<ImageRef> kept;
    std::vector<std::pair<ImageRef, int>> kept_scored;
};

// Appends the corners of image rows [from, to), in raster order and in image
// coordinates, and with settings.scores their scores. `window` holds image
// rows [top, top + window.size().y), which must include rows [from - c,
// to + c) of the image for c = window_context_rows(settings.nonmax), except
// where the image itself ends: a window that starts at row 0 or ends at the
// image's last row stands for the image edge there. Throws for a window
// that lacks rows above.
void detect_window_rows(const DetectorSettings& settings, const BasicImage<unsigned char>& window, int top, int from,
                        int to, std::vector<ImageRef>& corners, std::vector<int>& scores, WindowScratch& scratch);

}  // namespace Lumo
