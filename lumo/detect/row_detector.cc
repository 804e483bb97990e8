#include "lumo/detect/row_detector.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "lumo/exceptions.h"

namespace Lumo {

namespace {

constexpr std::size_t window_bytes = std::size_t(1) << 20;
constexpr long long largest_band = 1024;
// The window holds at most as many pixels as one image may have.
constexpr long long largest_window_bytes = INT_MAX;

}  // namespace

RowDetector::RowDetector(int width, const DetectorSettings& detector_settings, int band_rows)
    : row_width(width),
      settings(detector_settings),
      context(window_context_rows(detector_settings.nonmax)),
      window(static_cast<std::size_t>(std::max(width, 0))) {
    if (width < 0) throw Exceptions::Image_IO::InternalLibraryError("Lumo", "negative row width");
    long long band = band_rows;
    if (band <= 0) {
        band = std::clamp<long long>(static_cast<long long>(window_bytes / std::max(width, 1)) - 2 * context, 16,
                                     largest_band);
        // Rows so wide that the usual window would pass its bound are
        // decided fewer at a time, down to one.
        const long long most_rows = largest_window_bytes / std::max(width, 1);
        if (band + 2 * context > most_rows) band = std::max(1LL, most_rows - 2 * context);
    }
    capacity = band + 2 * context;
    // Refused before any work, where the window could only fail as rows arrive.
    if (capacity * static_cast<long long>(row_width) > largest_window_bytes)
        throw Exceptions::Image_IO::MalformedImage(
            "Image too large: rows of " + std::to_string(row_width) + " pixels need a window of " +
            std::to_string(capacity) + " rows, more than " + std::to_string(largest_window_bytes) + " bytes.");
}

void RowDetector::push_rows(const unsigned char* rows, std::size_t count) {
    if (finished) throw Exceptions::Image_IO::InternalLibraryError("Lumo", "rows pushed after the end");
    if (count > static_cast<std::size_t>(INT_MAX) || rows_pushed() + static_cast<long long>(count) > INT_MAX)
        throw Exceptions::Image_IO::MalformedImage("Image of more than 2147483647 rows.");
    const std::size_t row_bytes = static_cast<std::size_t>(row_width);
    while (count > 0) {
        if (filled == capacity) {
            // Decide what the window allows, then keep only the rows that
            // later rows' corners still depend on.
            decide(window_top + filled - context);
            const long long keep_from = decided - context;
            const long long drop = keep_from - window_top;
            std::memmove(window.row(0), window.row(drop), static_cast<std::size_t>(filled - drop) * row_bytes);
            window_top = keep_from;
            filled -= drop;
        }
        const long long take = std::min<long long>(static_cast<long long>(count), capacity - filled);
        // Grown as rows arrive, so that a short image or a file that ends
        // early never costs the whole window.
        window.make_room(filled + take, filled, capacity);
        if (row_bytes > 0) std::memcpy(window.row(filled), rows, static_cast<std::size_t>(take) * row_bytes);
        filled += take;
        rows += static_cast<std::size_t>(take) * row_bytes;
        count -= static_cast<std::size_t>(take);
    }
}

void RowDetector::finish() {
    if (finished) return;
    finished = true;
    decide(window_top + filled);
}

void RowDetector::decide(long long to) {
    if (to <= decided) return;
    const BasicImage<unsigned char> view(window.row(0), ImageRef(row_width, static_cast<int>(filled)));
    detect_window_rows(settings, view, static_cast<int>(window_top), static_cast<int>(decided), static_cast<int>(to),
                       ready_corners, ready_scores, scratch);
    decided = to;
}

void RowDetector::take(std::vector<ImageRef>& corners, std::vector<int>& scores) {
    if (corners.empty()) {
        corners.swap(ready_corners);
    } else {
        corners.insert(corners.end(), ready_corners.begin(), ready_corners.end());
    }
    if (scores.empty()) {
        scores.swap(ready_scores);
    } else {
        scores.insert(scores.end(), ready_scores.begin(), ready_scores.end());
    }
    ready_corners.clear();
    ready_scores.clear();
}

}  // namespace Lumo
