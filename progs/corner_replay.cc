/*
 * Feeds a finished corner list to a sink, each band going through prepare and then deliver, with
 * finish() once at the end. In the banded form, binary search on y finds each band's slice, which
 * reaches into its neighbours by the sink's margin, so the corners must be sorted by row. The
 * whole-image form makes a single band and searches nothing.
 */
#include "progs/corner_replay.h"

#include <algorithm>

using namespace Lumo;

namespace {

// Bands of about this many bytes of picture each.
constexpr long long band_bytes = 4LL << 20;

// The band of rows [first, end), with its corners and its picture's rows.
Band band_of(long long index, ImageRef size, int first, int end, const PictureRows& picture, bool colour) {
    Band band;
    band.index = index;
    band.image_size = size;
    band.first_row = first;
    band.end_row = end;
    band.grey_top = first;
    unsigned char* const rows =
        picture && end > first ? const_cast<unsigned char*>(picture(first, end - first)) : nullptr;
    if (rows != nullptr && colour)
        band.colour =
            BasicImage<Rgb<unsigned char>>(reinterpret_cast<Rgb<unsigned char>*>(rows), ImageRef(size.x, end - first));
    else if (rows != nullptr)
        band.grey = BasicImage<unsigned char>(rows, ImageRef(size.x, end - first));
    return band;
}

void feed(BandSink& sink, Band& band, const std::vector<ImageRef>& corners, const std::vector<int>& scores,
          ByteBuffer& out) {
    // The band only points to these lists, and the banded caller refills them for the next band,
    // so they must stay unchanged until deliver returns.
    band.corners = &corners;
    band.scores = &scores;
    out.clear();
    sink.prepare(band, out);
    sink.deliver(band, out);
}

}  // namespace

void replay_corners(BandSink& sink, ImageRef size, const std::vector<ImageRef>& corners,
                    const std::vector<int>& scores, const PictureRows& picture, bool colour) {
    const int width = size.x, height = size.y;
    const int margin = sink.corner_margin();
    const long long row_bytes = static_cast<long long>(width) * (colour ? 3 : 1);
    // A colour row of 1000 pixels takes 3000 bytes, giving 1398 rows a band. Very wide rows still
    // get one, narrow ones at most 4096, and width 0 does not divide by zero.
    const int band_rows = static_cast<int>(std::clamp<long long>(band_bytes / std::max(row_bytes, 1LL), 1, 4096));
    const auto row_start = [&corners](long long y) {
        return static_cast<std::size_t>(std::lower_bound(corners.begin(), corners.end(), y,
                                                         [](const ImageRef& c, long long row) { return c.y < row; }) -
                                        corners.begin());
    };
    std::vector<ImageRef> band_corners;
    std::vector<int> band_scores;
    ByteBuffer out;
    long long index = 0;
    for (int first = 0; first < height; first += band_rows) {
        const int end = std::min(height, first + band_rows);
        const std::size_t from = row_start(static_cast<long long>(first) - margin);
        // With a margin of 3, the band of rows 1398 to 2795 takes the corners of rows 1395 to
        // 2798.
        const std::size_t to = row_start(static_cast<long long>(end) + margin);
        band_corners.assign(corners.begin() + static_cast<long>(from), corners.begin() + static_cast<long>(to));
        if (!scores.empty())
            band_scores.assign(scores.begin() + static_cast<long>(from), scores.begin() + static_cast<long>(to));
        Band band = band_of(index++, size, first, end, picture, colour);
        // Own positions count from the start of the slice, not of the full list; own ranges of
        // successive bands meet without overlapping, so no corner is owned twice.
        band.own_begin = row_start(first) - from;
        band.own_end = row_start(end) - from;
        feed(sink, band, band_corners, band_scores, out);
    }
    sink.finish();
}

void replay_corners_whole(BandSink& sink, ImageRef size, const std::vector<ImageRef>& corners,
                          const std::vector<int>& scores, const PictureRows& picture, bool colour) {
    ByteBuffer out;
    Band band = band_of(0, size, 0, picture ? size.y : std::max(1, size.y), picture, colour);
    band.own_begin = 0;
    band.own_end = corners.size();
    feed(sink, band, corners, scores, out);
    sink.finish();
}
