// The segment test at every level this processor has (the trees, SSE2, AVX2)
// against a literal segment test: photos at every n and thresholds 0 to 80,
// random and uniform images, bytes at the ends of the range, and every small
// width and height, so that each kind of block tail is reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "lumo/detect/fast_corner.h"
#include "lumo/io/image_io.h"
#include "lumo/detect/segment_simd.h"

namespace Lumo {
void PrintTo(const ImageRef& pos, std::ostream* out) { *out << "(" << pos.x << ", " << pos.y << ")"; }
}  // namespace Lumo

using Lumo::BasicImage;
using Lumo::Image;
using Lumo::ImageRef;
using Lumo::Internal::SegmentLevel;

namespace {

// The radius-3 circle, written out here so that the reference does not share
// the library's table.
const int ring_x[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
const int ring_y[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};

int ring_pixel(const BasicImage<unsigned char>& image, int x, int y, int k) {
    return image[y + ring_y[k]][x + ring_x[k]];
}

// The segment test as stated: some n ring pixels in a row, wrapping around,
// all brighter than c + t or all darker than c - t.
bool literal_corner(const BasicImage<unsigned char>& image, int x, int y, int n, int t) {
    const int c = image[y][x];
    for (int start = 0; start < 16; ++start) {
        bool brighter = true, darker = true;
        for (int i = 0; i < n; ++i) {
            const int v = ring_pixel(image, x, y, (start + i) % 16);
            brighter = brighter && v > c + t;
            darker = darker && v < c - t;
        }
        if (brighter || darker) return true;
    }
    return false;
}

std::vector<ImageRef> literal_corners(const BasicImage<unsigned char>& image, int n, int t) {
    std::vector<ImageRef> corners;
    for (int y = 3; y < image.size().y - 3; ++y)
        for (int x = 3; x < image.size().x - 3; ++x)
            if (literal_corner(image, x, y, n, t)) corners.push_back(ImageRef(x, y));
    return corners;
}

// The highest threshold plus one at which the centre still passes: an arc is
// all brighter than c + t exactly when t < min(arc) - c, and all darker than
// c - t exactly when t < c - max(arc). One pass gives the corners at every t.
int corner_bound(const BasicImage<unsigned char>& image, int x, int y, int n) {
    const int c = image[y][x];
    int bound = -1000;
    for (int start = 0; start < 16; ++start) {
        int low = 255, high = 0;
        for (int i = 0; i < n; ++i) {
            const int v = ring_pixel(image, x, y, (start + i) % 16);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        bound = std::max({bound, low - c, c - high});
    }
    return bound;
}

// The tree and every vector level this processor has.
std::vector<SegmentLevel> levels() {
    std::vector<SegmentLevel> available = {SegmentLevel::Tree};
    for (SegmentLevel level : {SegmentLevel::Sse2, SegmentLevel::Avx2})
        if (Lumo::Internal::segment_level_available(level)) available.push_back(level);
    return available;
}

const char* level_name(SegmentLevel level) {
    return level == SegmentLevel::Avx2 ? "avx2" : level == SegmentLevel::Sse2 ? "sse2" : "tree";
}

std::vector<ImageRef> level_corners(SegmentLevel level, const BasicImage<unsigned char>& image, int n, int t) {
    std::vector<ImageRef> corners;
    Lumo::Internal::segment_test_level(level, n, image, corners, t);
    return corners;
}

Image<unsigned char> load(const std::string& name) {
    std::ifstream in(std::string(SOURCE_DIR) + "/samples/" + name, std::ios::binary);
    Image<unsigned char> image;
    Lumo::img_load(image, in);
    return image;
}

Image<unsigned char> random_image(int width, int height, unsigned seed, const std::vector<int>& values = {}) {
    Image<unsigned char> image(ImageRef(width, height));
    std::mt19937 engine(seed);
    for (int i = 0; i < width * height; ++i)
        image.data()[i] =
            static_cast<unsigned char>(values.empty() ? engine() % 256 : values[engine() % values.size()]);
    return image;
}

std::string where(SegmentLevel level, const BasicImage<unsigned char>& image, int n, int t) {
    return std::string(level_name(level)) + " " + std::to_string(image.size().x) + "x" +
           std::to_string(image.size().y) + " n=" + std::to_string(n) + " t=" + std::to_string(t);
}

TEST(SegmentSimd, TheProcessorHasAVectorLevel) {
#if defined(__x86_64__)
    EXPECT_GT(levels().size(), 1u);
#endif
    EXPECT_TRUE(Lumo::Internal::segment_level_available(SegmentLevel::Tree));
    EXPECT_TRUE(Lumo::Internal::segment_level_available(Lumo::Internal::fastest_segment_level()));
}

TEST(SegmentSimd, PhotosAtEveryArcLengthAndThresholdsUpTo80) {
    for (const char* name : {"rocket.pgm", "coffee.jpg"}) {
        const Image<unsigned char> photo = load(name);
        const int width = photo.size().x, height = photo.size().y;
        for (int n = 7; n <= 12; ++n) {
            std::vector<int> bound(static_cast<size_t>(width * height), -1000);
            for (int y = 3; y < height - 3; ++y)
                for (int x = 3; x < width - 3; ++x) bound[y * width + x] = corner_bound(photo, x, y, n);
            for (int t = 0; t <= 80; ++t) {
                std::vector<ImageRef> expected;
                for (int i = 0; i < width * height; ++i)
                    if (t < bound[i]) expected.push_back(ImageRef(i % width, i / width));
                for (SegmentLevel level : levels())
                    ASSERT_EQ(level_corners(level, photo, n, t), expected) << name << " " << where(level, photo, n, t);
            }
        }
    }
}

// The bound reference itself agrees with the literal test, through the tree.
TEST(SegmentSimd, PhotoAgreesWithTheLiteralTest) {
    const Image<unsigned char> photo = load("rocket.pgm");
    for (int n : {7, 9, 12})
        for (int t : {0, 20, 55})
            ASSERT_EQ(level_corners(SegmentLevel::Tree, photo, n, t), literal_corners(photo, n, t)) << n << " " << t;
}

TEST(SegmentSimd, RandomImagesAndTheEndsOfTheByteRange) {
    struct Case {
        std::vector<int> values;
        std::vector<int> thresholds;
    } cases[] = {
        {{}, {0, 1, 5, 20, 60, 120, 200}},
        // Bounds that saturate: c + t above 255, c - t below 0.
        {{0, 1, 2, 253, 254, 255}, {0, 1, 2, 200, 251, 252, 253, 254, 255, 256, 1000}},
        {{0, 128, 255}, {0, 126, 127, 128, 254, 255}},
        // Few distinct values: long arcs of every kind.
        {{100, 140, 180}, {0, 39, 40, 79, 80}},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const Image<unsigned char> image = random_image(97, 61, seed++, c.values);
        for (int n = 7; n <= 12; ++n)
            for (int t : c.thresholds) {
                const std::vector<ImageRef> expected = literal_corners(image, n, t);
                for (SegmentLevel level : levels())
                    ASSERT_EQ(level_corners(level, image, n, t), expected) << where(level, image, n, t);
            }
    }
}

TEST(SegmentSimd, UniformImagesHaveNoCorners) {
    for (int value : {0, 77, 255}) {
        Image<unsigned char> image(ImageRef(80, 20));
        std::fill(image.data(), image.data() + image.totalsize(), static_cast<unsigned char>(value));
        for (int n = 7; n <= 12; ++n)
            for (int t : {0, 20, 255})
                for (SegmentLevel level : levels())
                    EXPECT_TRUE(level_corners(level, image, n, t).empty()) << where(level, image, n, t);
    }
}

// Widths 7 to 72 give rows of 1 to 66 centres: shorter than one vector, one
// or two whole vectors, and every overlap of the last block.
TEST(SegmentSimd, EverySmallWidthAndHeight) {
    for (int width = 1; width <= 72; ++width)
        for (int height = 1; height <= (width <= 40 ? 40 : 9); ++height) {
            const Image<unsigned char> image = random_image(width, height, 1000 * width + height, {60, 100, 140});
            for (int n : {7, 9, 12}) {
                const std::vector<ImageRef> expected = literal_corners(image, n, 10);
                for (SegmentLevel level : levels())
                    ASSERT_EQ(level_corners(level, image, n, 10), expected) << where(level, image, n, 10);
            }
        }
}

// Rows are screened 64 blocks at a time: rows of one, two and several such
// stretches for either vector width, where every block or only some pass.
TEST(SegmentSimd, WideRowsAcrossScreenedStretches) {
    std::vector<int> sparse_dots(200, 100);
    sparse_dots[0] = 0;
    sparse_dots[1] = 255;
    for (int width : {1030, 1031, 2053, 2054, 2055, 2090, 4102, 4201})
        for (const std::vector<int>& values : {std::vector<int>{60, 100, 140}, std::vector<int>{}, sparse_dots}) {
            const Image<unsigned char> image = random_image(width, 9, static_cast<unsigned>(width), values);
            for (int n : {7, 9, 12}) {
                const std::vector<ImageRef> expected = literal_corners(image, n, 30);
                for (SegmentLevel level : levels())
                    ASSERT_EQ(level_corners(level, image, n, 30), expected) << where(level, image, n, 30);
            }
        }
}

TEST(SegmentSimd, AppendsAfterExistingEntries) {
    const Image<unsigned char> image = random_image(50, 20, 7);
    for (SegmentLevel level : levels()) {
        std::vector<ImageRef> corners = {ImageRef(-1, -2)};
        Lumo::Internal::segment_test_level(level, 9, image, corners, 15);
        std::vector<ImageRef> expected = literal_corners(image, 9, 15);
        ASSERT_FALSE(expected.empty());
        expected.insert(expected.begin(), ImageRef(-1, -2));
        EXPECT_EQ(corners, expected) << level_name(level);
    }
}

// The entry points run the fastest level, for negative thresholds too, where
// a value between c + t and c - t counts both ways.
TEST(SegmentSimd, EntryPointsGiveTheTreesCorners) {
    using Detector = void (*)(const BasicImage<unsigned char>&, std::vector<ImageRef>&, int);
    const Detector detectors[] = {Lumo::segment_test_7,  Lumo::segment_test_8,  Lumo::segment_test_9,
                                  Lumo::segment_test_10, Lumo::segment_test_11, Lumo::segment_test_12};
    const Image<unsigned char> photo = load("rocket.pgm");
    for (int n = 7; n <= 12; ++n)
        for (int t : {-3, 0, 20}) {
            const std::vector<ImageRef> expected = level_corners(SegmentLevel::Tree, photo, n, t);
            std::vector<ImageRef> direct, by_n;
            detectors[n - 7](photo, direct, t);
            Lumo::segment_test(n, photo, by_n, t);
            EXPECT_EQ(direct, expected) << n << " " << t;
            EXPECT_EQ(by_n, expected) << n << " " << t;
        }
}

// For t < 0 a ring pixel between c + t and c - t is brighter and darker at
// once and counts in both arcs. Every level and the entry points against the
// literal test from -300 (below -255 every centre passes) to -1, on random
// images whose values are often equal or close, and on uniform ones, where
// every centre is a corner.
TEST(SegmentSimd, NegativeThresholdsFollowTheLiteralRule) {
    struct Case {
        const char* what;
        Image<unsigned char> image;
    };
    const Case cases[] = {
        {"random bytes", random_image(40, 30, 11)},
        {"three close values", random_image(40, 30, 12, {100, 101, 102})},
        {"two far values", random_image(40, 30, 13, {0, 255})},
        {"five spread values", random_image(40, 30, 14, {0, 60, 120, 180, 240})},
        {"uniform 0", random_image(40, 30, 15, {0})},
        {"uniform 255", random_image(40, 30, 16, {255})},
    };
    for (const Case& c : cases) {
        const int width = c.image.size().x, height = c.image.size().y;
        for (int n = 7; n <= 12; ++n) {
            std::vector<int> bound(static_cast<size_t>(width * height), -1000);
            for (int y = 3; y < height - 3; ++y)
                for (int x = 3; x < width - 3; ++x) bound[y * width + x] = corner_bound(c.image, x, y, n);
            for (int t = -300; t < 0; ++t) {
                std::vector<ImageRef> expected;
                for (int i = 0; i < width * height; ++i)
                    if (t < bound[i]) expected.push_back(ImageRef(i % width, i / width));
                // The bound stands for the literal test; checked here at a few thresholds.
                if (t == -300 || t == -256 || t == -255 || t == -20 || t == -1) {
                    ASSERT_EQ(literal_corners(c.image, n, t), expected) << c.what << " n=" << n << " t=" << t;
                }
                for (SegmentLevel level : levels())
                    ASSERT_EQ(level_corners(level, c.image, n, t), expected)
                        << c.what << " " << where(level, c.image, n, t);
                std::vector<ImageRef> by_n;
                Lumo::segment_test(n, c.image, by_n, t);
                ASSERT_EQ(by_n, expected) << c.what << " segment_test n=" << n << " t=" << t;
            }
        }
    }
}

// The vector levels decide negative thresholds themselves, on a photo too,
// where rows hold many blocks and corners cover most of the picture.
TEST(SegmentSimd, VectorLevelsDecideNegativeThresholds) {
    const Image<unsigned char> photo = load("rocket.pgm");
    for (SegmentLevel level : levels()) {
        if (level == SegmentLevel::Tree) continue;
        for (int n : {7, 9, 12})
            for (int t : {-1, -5, -40}) {
                std::vector<ImageRef> corners;
                ASSERT_TRUE(Lumo::Internal::segment_test_vector(level, n, photo, corners, t))
                    << where(level, photo, n, t);
                ASSERT_EQ(corners, literal_corners(photo, n, t)) << where(level, photo, n, t);
            }
    }
}

// Other arc lengths and the tree level stay with the tree.
TEST(SegmentSimd, DeclinesWhatOnlyTheTreeDecides) {
    const Image<unsigned char> image = random_image(40, 40, 3);
    struct Case {
        SegmentLevel level;
        int n, t;
    } cases[] = {{SegmentLevel::Tree, 9, 20}, {SegmentLevel::Tree, 9, -5}, {SegmentLevel::Sse2, 6, 20},
                 {SegmentLevel::Avx2, 13, 20}, {SegmentLevel::Avx2, 6, -1}};
    for (const Case& c : cases) {
        std::vector<ImageRef> corners = {ImageRef(1, 1)};
        EXPECT_FALSE(Lumo::Internal::segment_test_vector(c.level, c.n, image, corners, c.t)) << c.n << " " << c.t;
        EXPECT_EQ(corners.size(), 1u);
    }
}

}  // namespace
