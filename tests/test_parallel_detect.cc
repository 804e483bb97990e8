// The detectors of one image on several threads against the one-threaded
// entries: the same corners, scores and suppression for 1, 2, 3, 8 and 15
// threads, on odd sizes, images of fewer rows than threads, views into a
// wider buffer and the arc lengths at both ends.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/pipeline/parallel_detect.h"

using Lumo::BasicImage;
using Lumo::Image;
using Lumo::ImageRef;

namespace {

const int thread_counts[] = {1, 2, 3, 8, 15};

// Blocks under noise: corners on every row, so every band edge has some.
Image<unsigned char> blocks_under_noise(ImageRef size, unsigned seed) {
    Image<unsigned char> image(size);
    std::mt19937 random(seed);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            image[y][x] = static_cast<unsigned char>((x / 5 + y / 4) % 2 * 110 + random() % 120);
    return image;
}

struct Case {
    ImageRef size;
    int n;
    int threshold;
};

// Heights around the band sizes the pipeline picks for 2 to 15 threads,
// widths that end mid-vector, and images too small for any corner.
const Case cases[] = {
    {ImageRef(1001, 777), 9, 20}, {ImageRef(257, 1203), 12, 15}, {ImageRef(33, 500), 7, 30},
    {ImageRef(640, 10), 9, 20},   {ImageRef(100, 7), 11, 10},    {ImageRef(6, 90), 9, 20},
    {ImageRef(1, 1), 9, 20},      {ImageRef(300, 301), 10, -5},
};

void expect_same_for_every_count(const BasicImage<unsigned char>& image, const Case& c) {
    SCOPED_TRACE(::testing::Message() << c.size.x << " x " << c.size.y << ", n " << c.n << ", t " << c.threshold);
    std::vector<ImageRef> plain;
    Lumo::segment_test(c.n, image, plain, c.threshold);
    for (bool nonmax : {false, true}) {
        std::vector<ImageRef> expected;
        std::vector<int> expected_scores;
        Lumo::detect_scored(c.n, image, c.threshold, nonmax, expected, expected_scores);
        for (int threads : thread_counts) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, nonmax " << nonmax);
            std::vector<ImageRef> corners;
            std::vector<int> scores;
            Lumo::detect_scored(c.n, image, c.threshold, nonmax, corners, scores, threads);
            EXPECT_EQ(corners, expected);
            EXPECT_EQ(scores, expected_scores);
            if (!nonmax) {
                std::vector<ImageRef> found;
                Lumo::segment_test(c.n, image, found, c.threshold, threads);
                EXPECT_EQ(found, plain);
            }
        }
    }
}

TEST(ParallelDetect, SameCornersForEveryThreadCount) {
    unsigned seed = 1;
    for (const Case& c : cases) expect_same_for_every_count(blocks_under_noise(c.size, seed++), c);
}

// A view 5 columns and 9 rows into a buffer 37 columns wider: rows a
// stride apart, and pixels around the view that must not count.
TEST(ParallelDetect, ViewIntoAWiderBuffer) {
    for (const Case& c : {Case{ImageRef(500, 613), 9, 20}, Case{ImageRef(71, 12), 12, 10}}) {
        const Image<unsigned char> buffer = blocks_under_noise(c.size + ImageRef(37, 20), 99);
        const BasicImage<unsigned char> view(const_cast<unsigned char*>(buffer[9] + 5), c.size, buffer.row_stride());
        expect_same_for_every_count(view, c);
    }
}

// segment_test appends, as the one-threaded detectors do; an arc length
// outside 7 to 12 finds nothing and leaves the lists as they were.
TEST(ParallelDetect, AppendsAndIgnoresOtherArcLengths) {
    const Image<unsigned char> image = blocks_under_noise(ImageRef(300, 200), 5);
    std::vector<ImageRef> expected{ImageRef(-1, -1)};
    Lumo::segment_test(9, image, expected, 20);
    std::vector<ImageRef> corners{ImageRef(-1, -1)};
    Lumo::segment_test(9, image, corners, 20, 4);
    EXPECT_EQ(corners, expected);

    for (int n : {6, 13}) {
        std::vector<ImageRef> untouched{ImageRef(2, 2)};
        Lumo::segment_test(n, image, untouched, 20, 4);
        EXPECT_EQ(untouched, std::vector<ImageRef>{ImageRef(2, 2)});
        std::vector<ImageRef> cleared{ImageRef(2, 2)};
        std::vector<int> scores{1};
        Lumo::detect_scored(n, image, 20, true, cleared, scores, 4);
        EXPECT_TRUE(cleared.empty());
        EXPECT_TRUE(scores.empty());
    }
}

}  // namespace
