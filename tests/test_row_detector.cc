// The row-fed detector against the whole-image detection: images whose
// heights cross the band boundaries in every way (shorter than the ring,
// one band, a row either side of a band, several bands), pushed a row at a
// time, in uneven runs and all at once, with and without suppression and
// scores, at thresholds that put corners on every row (so on every band edge).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <random>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/detect/row_detector.h"
#include "lumo/exceptions.h"

using Lumo::DetectorSettings;
using Lumo::Image;
using Lumo::ImageRef;
using Lumo::RowDetector;

namespace {

// Noise over a few blocks: every row holds corners at a low threshold, and
// suppression has neighbours to compare.
Image<unsigned char> test_image(int width, int height, unsigned seed) {
    Image<unsigned char> image(ImageRef(width, height));
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y][x] = static_cast<unsigned char>(((x / 5 + y / 4) % 2) * 120 + random() % 100);
    return image;
}

struct Found {
    std::vector<ImageRef> corners;
    std::vector<int> scores;
};

Found whole_image(const Image<unsigned char>& image, const DetectorSettings& s) {
    Found found;
    if (s.scores) {
        Lumo::detect_scored(s.n, image, s.threshold, s.nonmax, found.corners, found.scores);
        return found;
    }
    segment_test(s.n, image, found.corners, s.threshold);
    if (s.nonmax) {
        std::vector<ImageRef> kept;
        Lumo::fast_nonmax_t<ImageRef, Lumo::collect_pos>(image, found.corners, s.threshold, kept);
        found.corners.swap(kept);
    }
    return found;
}

// Pushes the rows in runs of the given lengths, repeated, taking the corners
// after every push; checks that each taken corner's row was complete.
Found row_fed(const Image<unsigned char>& image, const DetectorSettings& s, int band_rows,
              const std::vector<int>& runs) {
    RowDetector detector(image.size().x, s, band_rows);
    Found found;
    int y = 0;
    for (std::size_t i = 0; y < image.size().y; ++i) {
        const int count = std::min(runs[i % runs.size()], image.size().y - y);
        detector.push_rows(image[y], static_cast<std::size_t>(count));
        y += count;
        const std::size_t before = found.corners.size();
        detector.take(found.corners, found.scores);
        for (std::size_t k = before; k < found.corners.size(); ++k) EXPECT_LT(found.corners[k].y + 3, y);
    }
    detector.finish();
    detector.take(found.corners, found.scores);
    return found;
}

TEST(RowDetector, SameCornersAsWholeImageForEveryHeightAroundTheBands) {
    const int band = 6;
    const std::vector<std::vector<int>> pushes = {{1}, {3, 7, 2}, {1000}};
    std::size_t survivors = 0;
    for (const bool nonmax : {false, true})
        for (const bool scores : {false, true})
            for (int height = 1; height <= 3 * (band + 8) + 2; ++height) {
                const Image<unsigned char> image = test_image(41, height, static_cast<unsigned>(height));
                const DetectorSettings settings{9, 15, nonmax, scores};
                const Found expected = whole_image(image, settings);
                survivors += nonmax ? expected.corners.size() : 0;
                for (const std::vector<int>& runs : pushes) {
                    const Found got = row_fed(image, settings, band, runs);
                    ASSERT_EQ(got.corners, expected.corners)
                        << "height " << height << " nonmax " << nonmax << " first run " << runs[0];
                    ASSERT_EQ(got.scores, expected.scores) << "height " << height << " nonmax " << nonmax;
                }
            }
    EXPECT_GT(survivors, 2000u);  // corners on every row, suppression at work
}

TEST(RowDetector, EveryArcLengthAndNegativeThresholdsOnDefaultBands) {
    const Image<unsigned char> image = test_image(300, 500, 7);
    for (int n = 7; n <= 12; ++n)
        for (const int threshold : {-3, 0, 30})
            for (const bool nonmax : {false, true}) {
                const DetectorSettings settings{n, threshold, nonmax, true};
                const Found expected = whole_image(image, settings);
                const Found got = row_fed(image, settings, 0, {37});
                ASSERT_EQ(got.corners, expected.corners) << "n " << n << " t " << threshold;
                ASSERT_EQ(got.scores, expected.scores) << "n " << n << " t " << threshold;
            }
}

TEST(RowDetector, NarrowRowsAndAnEmptyImageFindNothing) {
    for (const int width : {0, 1, 6}) {
        RowDetector detector(width, DetectorSettings{}, 4);
        const std::vector<unsigned char> rows(static_cast<std::size_t>(width) * 30, 200);
        detector.push_rows(rows.data(), 30);
        detector.finish();
        std::vector<ImageRef> corners;
        std::vector<int> scores;
        detector.take(corners, scores);
        EXPECT_TRUE(corners.empty());
        EXPECT_EQ(detector.rows_decided(), 30);
    }
}

// A window that cannot be held is refused when the detector is made: the
// default window of the widest rows, the fewest rows the widest allowed
// width takes with suppression's extra context, and a band the caller asked
// for.
TEST(RowDetector, AWindowPastItsBoundIsRefusedBeforeAnyRowIsTaken) {
    struct Case {
        int width;
        bool nonmax;
        int band_rows;
        const char* message;
    } cases[] = {
        {INT_MAX, false, 0,
         "Image too large: rows of 2147483647 pixels need a window of 7 rows, more than 2147483647 bytes."},
        {INT_MAX / 7 + 1, false, 0,
         "Image too large: rows of 306783379 pixels need a window of 7 rows, more than 2147483647 bytes."},
        {INT_MAX / 7, true, 0,
         "Image too large: rows of 306783378 pixels need a window of 9 rows, more than 2147483647 bytes."},
        {1 << 20, false, 4096,
         "Image too large: rows of 1048576 pixels need a window of 4102 rows, more than 2147483647 bytes."},
    };
    for (const Case& c : cases) {
        try {
            RowDetector detector(c.width, DetectorSettings{9, 20, c.nonmax, false}, c.band_rows);
            ADD_FAILURE() << c.width << " accepted";
        } catch (const Lumo::Exceptions::Image_IO::MalformedImage& error) {
            EXPECT_EQ(error.message, std::string("Image input: ") + c.message);
        }
    }
    // The widest rows the window holds are taken.
    EXPECT_NO_THROW(RowDetector(INT_MAX / 7, DetectorSettings{9, 20, false, false}));
}

}  // namespace
