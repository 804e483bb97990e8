// The detectors, the score and suppression on views whose rows lie further
// apart than their width (a band of a wider buffer, a sub-image, a strided
// array). Each view must give exactly the corners, scores and survivors of a
// contiguous copy, at every level and arc length, and read nothing outside
// itself: its first pixel follows an inaccessible page or its last pixel
// precedes one, and the bytes between its rows hold noise that would change
// the answer if a ring read it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/detect/segment_simd.h"
#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"

namespace Lumo {
void PrintTo(const ImageRef& pos, std::ostream* out) { *out << "(" << pos.x << ", " << pos.y << ")"; }
}  // namespace Lumo

using Lumo::BasicImage;
using Lumo::Image;
using Lumo::ImageRef;
using Lumo::Internal::SegmentLevel;

namespace {

using Scored = std::pair<ImageRef, int>;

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

// A view of `size` pixels with rows `stride` bytes apart, in pages of its
// own between two inaccessible ones: its last pixel is the last byte before
// the upper guard page (`at_end`), or its first pixel the first byte after the
// lower one. Every other byte of the pages holds noise.
class GuardedView {
public:
    GuardedView(const ImageRef& size, long stride, bool at_end, unsigned seed) {
        const long page = sysconf(_SC_PAGESIZE);
        const long span = (size.y - 1) * stride + size.x;
        const long pages = (span + page - 1) / page;
        length = static_cast<size_t>((pages + 2) * page);
        void* mapped = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
        base = static_cast<unsigned char*>(mapped);
        unsigned char* usable = base + page;
        if (mprotect(usable, static_cast<size_t>(pages * page), PROT_READ | PROT_WRITE) != 0)
            throw std::runtime_error("mprotect failed");
        std::mt19937 engine(seed);
        // Noise of the extreme values: any of it in a ring changes labels.
        for (long i = 0; i < pages * page; ++i) usable[i] = engine() % 2 ? 255 : 0;
        view = BasicImage<unsigned char>(at_end ? usable + pages * page - span : usable, size, stride);
    }
    ~GuardedView() { munmap(base, length); }
    GuardedView(const GuardedView&) = delete;
    GuardedView& operator=(const GuardedView&) = delete;

    BasicImage<unsigned char> view;

private:
    unsigned char* base = nullptr;
    size_t length = 0;
};

Image<unsigned char> contiguous_copy(const BasicImage<unsigned char>& view) {
    Image<unsigned char> copy(view.size());
    for (int y = 0; y < view.size().y; ++y)
        std::memcpy(copy[y], view[y], static_cast<size_t>(view.size().x));
    return copy;
}

std::vector<ImageRef> level_corners(SegmentLevel level, const BasicImage<unsigned char>& image, int n, int t) {
    std::vector<ImageRef> corners;
    Lumo::Internal::segment_test_level(level, n, image, corners, t);
    return corners;
}

std::vector<int> scores_of(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int t) {
    std::vector<int> scores;
    Lumo::corner_scores(image, corners, t, scores);
    return scores;
}

std::vector<Scored> survivors_of(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners,
                                 int t) {
    std::vector<Scored> kept;
    Lumo::fast_nonmax_t<Scored, Lumo::collect_score>(image, corners, t, kept);
    return kept;
}

// Compares `view` with its contiguous copy at every level, n and threshold
// (10, and -5, where a ring pixel may count both ways); returns the
// corners found in all, so that a caller can tell the cases were not empty.
size_t expect_view_matches_copy(const BasicImage<unsigned char>& view, const std::string& what) {
    const Image<unsigned char> copy = contiguous_copy(view);
    size_t found = 0;
    for (int n = 7; n <= 12; ++n)
        for (int t : {10, -5}) {
            const std::vector<ImageRef> expected = level_corners(SegmentLevel::Tree, copy, n, t);
            found += expected.size();
            for (SegmentLevel level : levels())
                EXPECT_EQ(level_corners(level, view, n, t), expected)
                    << what << " " << level_name(level) << " n=" << n << " t=" << t;
            EXPECT_EQ(scores_of(view, expected, t), scores_of(copy, expected, t)) << what << " n=" << n << " t=" << t;
            EXPECT_EQ(survivors_of(view, expected, t), survivors_of(copy, expected, t))
                << what << " n=" << n << " t=" << t;
        }
    return found;
}

std::vector<int> range(int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; ++v) values.push_back(v);
    return values;
}

// Row widths of 1 to 34 centres reach the scalar rows, one vector of either
// width and every shift of the last block; wider ones two or three blocks of
// 16 and 32, and rows of more than one screened stretch of 64 blocks.
TEST(SegmentStride, ViewsBetweenGuardPagesMatchTheirContiguousCopies) {
    struct Case {
        const char* what;
        std::vector<int> widths, heights, extra_strides;
    };
    const Case cases[] = {
        {"narrow rows", range(7, 40), {7, 9}, range(0, 64)},
        {"several blocks", {53, 54, 55, 69, 70, 71, 101, 102, 103}, {7, 8}, range(0, 64)},
        {"several stretches", {2055, 2090}, {7}, {0, 1, 15, 16, 17, 63, 64, 4096}},
    };
    for (const Case& c : cases) {
        size_t found = 0;
        for (int width : c.widths)
            for (int height : c.heights)
                for (int extra : c.extra_strides)
                    for (bool at_end : {true, false}) {
                        const GuardedView guarded(ImageRef(width, height), width + extra, at_end,
                                                  static_cast<unsigned>(width * 7919 + extra * 31 + height));
                        // Grey levels whose differences pass threshold 10 both ways.
                        std::mt19937 engine(static_cast<unsigned>(width * 131 + height * 17 + extra));
                        const unsigned char values[] = {60, 100, 140};
                        BasicImage<unsigned char> view = guarded.view;
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) view[y][x] = values[engine() % 3];
                        const std::string what = std::string(c.what) + " " + std::to_string(width) + "x" +
                                                 std::to_string(height) + " stride " + std::to_string(width + extra) +
                                                 (at_end ? " ending at the guard" : " starting at the guard");
                        found += expect_view_matches_copy(view, what);
                        if (HasFailure()) return;
                    }
        EXPECT_GT(found, 0u) << c.what;
    }
}

// Sub-images of a photo, at odd origins: rows of a real picture's corner
// density, whose neighbouring columns outside the view are image too.
TEST(SegmentStride, SubImagesOfAPhotoMatchTheirCopies) {
    std::ifstream in(std::string(SOURCE_DIR) + "/samples/rocket.pgm", std::ios::binary);
    Image<unsigned char> photo;
    Lumo::img_load(photo, in);
    const struct {
        ImageRef origin, size;
    } windows[] = {
        {ImageRef(0, 0), ImageRef(photo.size().x - 1, photo.size().y)},
        {ImageRef(1, 2), ImageRef(photo.size().x - 3, photo.size().y - 5)},
        {ImageRef(37, 11), ImageRef(101, 64)},
        {ImageRef(photo.size().x - 40, 5), ImageRef(40, 30)},
    };
    for (const auto& w : windows) {
        const BasicImage<unsigned char> view = photo.sub_image(w.origin, w.size);
        ASSERT_FALSE(view.is_contiguous());
        const std::string what = "at (" + std::to_string(w.origin.x) + ", " + std::to_string(w.origin.y) + ") " +
                                 std::to_string(w.size.x) + "x" + std::to_string(w.size.y);
        EXPECT_GT(expect_view_matches_copy(view, what), 0u) << what;
    }
}

// Ring offsets are ints: rows so far apart that three of them overflow one
// are refused before any pixel is read, unless the view has no centre.
TEST(SegmentStride, RowsTooFarApartAreRefused) {
    static unsigned char pixel = 0;  // never read
    const long too_far = (INT_MAX - 3) / 3 + 1;
    const BasicImage<unsigned char> tall(&pixel, ImageRef(10, 7), too_far);
    const std::vector<ImageRef> one_corner = {ImageRef(3, 3)};
    std::vector<ImageRef> corners;
    std::vector<int> scores;
    for (SegmentLevel level : levels())
        for (int t : {10, -5})
            EXPECT_THROW(Lumo::Internal::segment_test_level(level, 9, tall, corners, t),
                         Lumo::Exceptions::Image_IO::InternalLibraryError)
                << level_name(level) << " t=" << t;
    EXPECT_THROW(Lumo::corner_scores(tall, one_corner, 10, scores), Lumo::Exceptions::Image_IO::InternalLibraryError);
    EXPECT_THROW(survivors_of(tall, one_corner, 10), Lumo::Exceptions::Image_IO::InternalLibraryError);

    const BasicImage<unsigned char> flat(&pixel, ImageRef(10, 6), too_far);
    for (SegmentLevel level : levels()) EXPECT_TRUE(level_corners(level, flat, 9, 10).empty());
    EXPECT_TRUE(corners.empty());
}

}  // namespace
