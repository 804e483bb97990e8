// A detector fed row by row: grey rows go in top first, in any number at a
// time, and the corners of each row come out, in raster order, as soon as
// the rows they depend on are in. Only a window of rows is held, so an image
// of any height costs the memory of a few dozen of its rows. The corners and
// scores are exactly those of the whole-image detection (segment_test, then
// fast_nonmax_t with suppression; detect_scored with scores).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "lumo/detect/window_corners.h"
#include "lumo/image.h"
#include "lumo/row_buffer.h"

namespace Lumo {

class RowDetector {
public:
    // `band_rows`: how many rows are decided at a time (0: a size that keeps
    // the window near a megabyte, fewer rows for rows so wide that it
    // would pass 2^31 - 1 bytes, down to one). Throws MalformedImage when
    // the window (the band's rows and the rows its corners depend on, at
    // least 7) would still pass 2^31 - 1 bytes: rows of more than about 300
    // million pixels.
    RowDetector(int width, const DetectorSettings& settings, int band_rows = 0);

    // Appends `count` rows of width() bytes each, `rows` pointing at the
    // first. Throws MalformedImage once the image would exceed 2^31 - 1 rows.
    void push_rows(const unsigned char* rows, std::size_t count);

    // Ends the image: the last rows are decided.
    void finish();

    // Moves the corners (and scores) decided since the last call to the end
    // of `corners` and `scores`.
    void take(std::vector<ImageRef>& corners, std::vector<int>& scores);

    int width() const { return row_width; }
    // Rows pushed so far, and the first row whose corners are not yet out.
    long long rows_pushed() const { return window_top + filled; }
    long long rows_decided() const { return decided; }

private:
    void decide(long long to);

    int row_width;
    DetectorSettings settings;
    long long context;
    long long capacity;  // rows the window may grow to
    RowBuffer window;
    long long window_top = 0;  // image row held in window row 0
    long long filled = 0;      // rows held
    long long decided = 0;
    bool finished = false;
    WindowScratch scratch;
    std::vector<ImageRef> ready_corners;
    std::vector<int> ready_scores;
};

}  // namespace Lumo
