// Non-maximal suppression checked against a brute-force eight-neighbour
// rule, on the corners of a photo, on small lists built to reach every kind
// of neighbour row, on images whose every pixel is a corner, and through the
// command line; the corner score checked against the plain sums on bytes at
// the ends of the range, for thresholds on both sides of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/io/image_io.h"
#include "lumo/detect/corner_score.h"
#include "tests/support/process.h"

using Lumo::BasicImage;
using Lumo::Image;
using Lumo::ImageRef;

namespace {

using Scored = std::pair<ImageRef, int>;

const std::string sample = std::string(SOURCE_DIR) + "/samples/rocket.pgm";

// The radius-3 circle, written out here so that the reference does not share
// the library's table.
const int circle[16][2] = {{0, 3},  {1, 3},   {2, 2},   {3, 1},   {3, 0},  {3, -1}, {2, -2}, {1, -3},
                           {0, -3}, {-1, -3}, {-2, -2}, {-3, -1}, {-3, 0}, {-3, 1}, {-2, 2}, {-1, 3}};

// Larger of the bright and the dark sum, capped at INT_MAX.
int reference_score(const BasicImage<unsigned char>& image, ImageRef pos, int t) {
    const long long c = image[pos];
    long long bright = 0, dark = 0;
    for (const auto& d : circle) {
        const long long v = image[ImageRef(pos.x + d[0], pos.y + d[1])];
        if (v > c + t) bright += v - (c + t);
        if (v < c - t) dark += (c - t) - v;
    }
    return static_cast<int>(std::min<long long>(std::max(bright, dark), INT_MAX));
}

// Each corner looks at all eight neighbouring pixels in a dense score grid.
std::vector<Scored> reference_nonmax(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners,
                                     int t) {
    const int w = image.size().x, h = image.size().y;
    std::vector<long long> grid(static_cast<size_t>(w) * h, LLONG_MIN);  // LLONG_MIN: no corner there
    for (const ImageRef& c : corners) grid[static_cast<size_t>(c.y) * w + c.x] = reference_score(image, c, t);
    std::vector<Scored> survivors;
    for (const ImageRef& c : corners) {
        const long long s = grid[static_cast<size_t>(c.y) * w + c.x];
        bool beaten = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                beaten = beaten || ((dx || dy) && grid[static_cast<size_t>(c.y + dy) * w + c.x + dx] > s);
        if (!beaten) survivors.emplace_back(c, static_cast<int>(s));
    }
    return survivors;
}

std::vector<ImageRef> positions_of(const std::vector<Scored>& scored) {
    std::vector<ImageRef> p;
    for (const Scored& s : scored) p.push_back(s.first);
    return p;
}

std::string as_text(const std::vector<ImageRef>& corners) {
    std::ostringstream out;
    for (const ImageRef& c : corners) out << c.x << ' ' << c.y << '\n';
    return out.str();
}

// The first difference between two survivor lists, or "" when they agree;
// short even when lists of a quarter million corners differ.
std::string first_difference(const std::vector<Scored>& got, const std::vector<Scored>& want) {
    const auto text = [](const Scored& s) {
        return "(" + std::to_string(s.first.x) + ", " + std::to_string(s.first.y) + ") score " +
               std::to_string(s.second);
    };
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i]) return "entry " + std::to_string(i) + ": " + text(got[i]) + ", want " + text(want[i]);
    if (got.size() != want.size())
        return std::to_string(got.size()) + " survivors, want " + std::to_string(want.size());
    return "";
}

// Runs both forms, each into a result list that already holds an entry, and
// compares them with the expected survivors.
void expect_survivors(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int t,
                      const std::vector<Scored>& expected) {
    std::vector<ImageRef> by_pos(1, ImageRef(1, 1));
    Lumo::fast_nonmax_t<ImageRef, Lumo::collect_pos>(image, corners, t, by_pos);
    // Positions only: each is paired with the score it is expected to carry.
    std::vector<Scored> pos_with_expected_scores;
    for (size_t i = 0; i < by_pos.size(); ++i)
        pos_with_expected_scores.emplace_back(by_pos[i], i < expected.size() ? expected[i].second : -1);
    EXPECT_EQ(first_difference(pos_with_expected_scores, expected), "") << "collect_pos";

    std::vector<Scored> by_score(1, Scored(ImageRef(1, 1), 7));
    Lumo::fast_nonmax_t<Scored, Lumo::collect_score>(image, corners, t, by_score);
    EXPECT_EQ(first_difference(by_score, expected), "") << "collect_score";
}

Image<unsigned char> load_sample() {
    std::ifstream in(sample, std::ios::binary);
    Image<unsigned char> image;
    Lumo::img_load(image, in);
    return image;
}

TEST(FastNonmax, PhotoCornersMatchBruteForce) {
    const Image<unsigned char> image = load_sample();
    // Threshold 0 counts every differing ring pixel; the very negative one
    // makes every examined pixel a corner whose sums overflow an int.
    const struct {
        int n, t;
    } cases[] = {{9, 20}, {9, 0}, {9, 5}, {10, 40}, {11, 10}, {12, 20}, {12, 80}, {9, -5}, {9, -300000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " t " + std::to_string(c.t));
        std::vector<ImageRef> corners;
        Lumo::segment_test(c.n, image, corners, c.t);
        ASSERT_FALSE(corners.empty());
        const std::vector<Scored> expected = reference_nonmax(image, corners, c.t);
        // Capped scores are all equal, so nothing is suppressed there.
        if (c.t == -300000000)
            ASSERT_EQ(expected.size(), corners.size());
        else
            ASSERT_LT(expected.size(), corners.size());
        expect_survivors(image, corners, c.t, expected);
    }
}

// A corner of value v on a black background with threshold 0 scores 16 v as
// long as no other corner lies on its circle (checked below).
struct Marked {
    int x, y, value;
};

struct HandCase {
    const char* name;
    std::vector<Marked> corners;
    std::vector<int> survivors;  // indices into corners
};

TEST(FastNonmax, HandMadeListsReachEveryKindOfNeighbourRow) {
    const HandCase cases[] = {
        {"no corners", {}, {}},
        {"one corner", {{5, 5, 7}}, {0}},
        {"first beaten by last", {{5, 5, 30}, {6, 5, 40}}, {1}},
        {"last beaten by first", {{5, 5, 40}, {6, 5, 30}}, {0}},
        {"peak in the middle of a row", {{5, 5, 10}, {6, 5, 20}, {7, 5, 10}}, {1}},
        {"two by two block", {{5, 5, 10}, {6, 5, 20}, {5, 6, 30}, {6, 6, 40}}, {3}},
        {"five of score zero", {{3, 3, 0}, {4, 3, 0}, {5, 3, 0}, {3, 4, 0}, {4, 4, 0}}, {0, 1, 2, 3, 4}},
        {"diagonal and vertical plateau", {{5, 5, 9}, {6, 6, 9}, {6, 7, 9}, {7, 8, 3}}, {0, 1, 2}},
        {"higher scores two pixels away", {{5, 5, 10}, {7, 5, 50}, {6, 7, 50}}, {0, 1, 2}},
        {"neighbour rows hold higher corners left of x - 1 only",
         {{3, 4, 50}, {8, 4, 50}, {9, 4, 5}, {10, 5, 10}, {3, 6, 50}, {4, 6, 50}, {9, 6, 5}},
         {0, 1, 3, 4, 5}},
        {"beaten from below after the cursor skips the left part",
         {{10, 5, 10}, {3, 6, 50}, {5, 6, 50}, {9, 6, 20}},
         {1, 2, 3}},
        {"beaten from above after the cursor skips the left part",
         {{3, 4, 50}, {5, 4, 50}, {9, 4, 20}, {10, 5, 10}},
         {0, 1, 2}},
        {"scan below reaches the end of the list", {{8, 3, 30}, {5, 5, 20}, {5, 6, 20}}, {0, 1, 2}},
        {"last corner beats the one above it", {{5, 5, 20}, {6, 6, 25}}, {1}},
        {"both cursors run past their rows",
         {{3, 4, 50}, {4, 4, 50}, {9, 5, 10}, {14, 5, 10}, {3, 6, 50}, {4, 6, 50}},
         {0, 1, 2, 3, 4, 5}},
        {"rows without corners between", {{5, 3, 10}, {5, 5, 50}, {6, 7, 90}, {8, 10, 5}}, {0, 1, 2, 3}},
        {"higher corners two rows above and below", {{5, 3, 50}, {5, 5, 10}, {6, 7, 50}}, {0, 1, 2}},
        {"a row three rows up leaves nothing behind for a later row",
         {{6, 3, 50}, {12, 4, 5}, {6, 5, 10}, {16, 6, 5}},
         {0, 1, 2, 3}},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image<unsigned char> image(ImageRef(20, 14));
        std::fill(image.data(), image.data() + image.totalsize(), 0);
        std::vector<ImageRef> corners;
        for (const Marked& m : c.corners) {
            corners.emplace_back(m.x, m.y);
            image[corners.back()] = static_cast<unsigned char>(m.value);
        }
        std::vector<Scored> expected;
        for (int i : c.survivors) expected.emplace_back(corners[i], 16 * c.corners[i].value);
        for (size_t i = 0; i < corners.size(); ++i)
            ASSERT_EQ(reference_score(image, corners[i], 0), 16 * c.corners[i].value) << "case layout, corner " << i;
        ASSERT_EQ(first_difference(reference_nonmax(image, corners, 0), expected), "");
        expect_survivors(image, corners, 0, expected);
    }
}

// Pixels held in exactly width x height bytes, so that a read before or past
// the image is a heap overflow under AddressSanitizer.
struct TightImage {
    std::vector<unsigned char> pixels;
    BasicImage<unsigned char> view;

    TightImage(int width, int height, const char* pattern, unsigned seed)
        : pixels(static_cast<size_t>(width) * height), view(pixels.data(), ImageRef(width, height)) {
        std::mt19937 rng(seed);
        // Byte values whose bounds land on, just inside and beyond 0 and 255.
        const unsigned char ends[] = {0, 1, 2, 127, 128, 253, 254, 255};
        for (size_t i = 0; i < pixels.size(); ++i) {
            const std::string kind = pattern;
            if (kind == "random")
                pixels[i] = static_cast<unsigned char>(rng() & 0xFF);
            else if (kind == "range ends")
                pixels[i] = ends[rng() % 8];
            else if (kind == "dark dots on white")  // rings of 255 around 0
                pixels[i] = rng() % 5 ? 255 : 0;
            else  // "bright dots on black"
                pixels[i] = rng() % 5 ? 0 : 255;
        }
    }

    TightImage(const TightImage&) = delete;  // the view would keep the old pixels

    // Every pixel at least 3 from every edge, in raster order.
    std::vector<ImageRef> interior() const {
        std::vector<ImageRef> corners;
        for (int y = 3; y < view.size().y - 3; ++y)
            for (int x = 3; x < view.size().x - 3; ++x) corners.emplace_back(x, y);
        return corners;
    }
};

const char* const patterns[] = {"random", "range ends", "dark dots on white", "bright dots on black"};
// Widths on both sides of 8, 16 and 32, so that the last corner's loads end
// at varied places of a row, and heights with one, two and six rows of corners.
const int widths[] = {7, 8, 9, 15, 16, 17, 31, 33};
const int heights[] = {7, 8, 12};
const int score_thresholds[] = {0,  1,  2,    127,  128,  200,  254,  255,  256,  1000,  INT_MAX,    -1,
                                -2, -5, -126, -127, -128, -200, -254, -255, -256, -1000, -300000000, INT_MIN};

TEST(CornerScore, EqualsThePlainSumsAtEveryThreshold) {
    for (const char* pattern : patterns)
        for (int width : widths)
            for (int height : heights) {
                const TightImage image(width, height, pattern, static_cast<unsigned>(width * 100 + height));
                for (int t : score_thresholds) {
                    SCOPED_TRACE(std::string(pattern) + ", " + std::to_string(width) + " x " + std::to_string(height) +
                                 ", t " + std::to_string(t));
                    const Lumo::Internal::CornerScorer scorer(width, t);
                    for (const ImageRef& c : image.interior())
                        ASSERT_EQ(scorer.score(&image.view[c]), reference_score(image.view, c, t))
                            << "at (" << c.x << ", " << c.y << ")";
                }
            }
}

TEST(CornerScore, ReachesTheLargestSumsOfBothKinds) {
    // A centre at one end of the range and a ring at the other.
    for (const int centre : {0, 255}) {
        TightImage image(7, 7, "random", 1);
        std::fill(image.pixels.begin(), image.pixels.end(), static_cast<unsigned char>(255 - centre));
        image.view[ImageRef(3, 3)] = static_cast<unsigned char>(centre);
        for (int t : {0, -1, 1}) {
            SCOPED_TRACE("centre " + std::to_string(centre) + ", t " + std::to_string(t));
            EXPECT_EQ(Lumo::Internal::CornerScorer(7, t).score(&image.view[ImageRef(3, 3)]), 16 * (255 - t));
        }
    }
}

TEST(FastNonmax, EveryPixelACornerMatchesBruteForce) {
    // Full rows of corners from the first allowed row and column to the last.
    const int thresholds[] = {0, 20, 255, -5, -200, INT_MIN};
    for (const char* pattern : patterns)
        for (int width : widths)
            for (int height : heights) {
                const TightImage image(width, height, pattern, static_cast<unsigned>(width * 100 + height));
                const std::vector<ImageRef> corners = image.interior();
                for (int t : thresholds) {
                    SCOPED_TRACE(std::string(pattern) + ", " + std::to_string(width) + " x " + std::to_string(height) +
                                 ", t " + std::to_string(t));
                    expect_survivors(image.view, corners, t, reference_nonmax(image.view, corners, t));
                }
            }
}

TEST(FastNonmax, CommandLinePrintsTheSurvivors) {
    const Image<unsigned char> image = load_sample();
    const struct {
        std::vector<std::string> options;
        int n, t;
    } cases[] = {{{"-l", "-s"}, 9, 20}, {{"-s", "-l", "-n", "12", "-t", "30"}, 12, 30}};
    for (const auto& c : cases) {
        std::vector<ImageRef> corners;
        Lumo::segment_test(c.n, image, corners, c.t);
        const std::string expected = as_text(positions_of(reference_nonmax(image, corners, c.t)));
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), SEGCORNER_BINARY);
        args.push_back(sample);
        const test_support::ProcessResult r = test_support::run_process(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(r.out, expected) << "n " << c.n;
    }
}

}  // namespace
