// Speed of the detectors, the suppression, the colour-to-grey step and JPEG
// loading on one large image (threshold 20). Items are pixels: those examined
// by the detectors, those converted or decoded by the readers.
//
// The image is the file named by SEGCORNER_BENCH_IMAGE (any format img_load
// reads), or else a 4000 x 3000 mosaic of the photos in samples/, each tile
// mirrored against its neighbours. The *Strided cases run the same pixels as
// a view with longer rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/io/image_io.h"
#include "lumo/io/jpeg/jpeg_decoder.h"
#include "lumo/detect/segment_simd.h"
#include "lumo/detect/segment_trees.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"
#include "bench/bench_image.h"
#include "bench/mosaic.h"

using namespace Lumo;
using namespace Bench;

namespace {

constexpr int threshold = 20;
}  // namespace

const Image<unsigned char>& grey_image() {
    static const Image<unsigned char> image = [] {
        if (const char* name = std::getenv("SEGCORNER_BENCH_IMAGE")) return load_grey(name);
        return grey_mosaic();
    }();
    return image;
}

namespace {

// The same pixels as a sub-image of a buffer 67 columns wider, 3 columns in:
// rows a stride apart that start at other alignments than the image's own.
const BasicImage<unsigned char>& strided_grey_image() {
    static const Image<unsigned char> wide = [] {
        const Image<unsigned char>& image = grey_image();
        Image<unsigned char> buffer(ImageRef(image.size().x + 67, image.size().y));
        std::fill(buffer.data(), buffer.data() + buffer.totalsize(), 0);
        for (int y = 0; y < image.size().y; ++y) std::copy(image[y], image[y] + image.size().x, buffer[y] + 3);
        return buffer;
    }();
    static const BasicImage<unsigned char> view = wide.sub_image(ImageRef(3, 0), grey_image().size());
    return view;
}

const Image<Rgb<unsigned char>>& colour_image() {
    static const Image<Rgb<unsigned char>> image = mosaic(colour_photos());
    return image;
}

int64_t examined(const BasicImage<unsigned char>& image) {
    return std::max(0, image.size().x - 6) * int64_t(std::max(0, image.size().y - 6));
}

void finish(benchmark::State& state, const BasicImage<unsigned char>& image, size_t corners) {
    state.SetItemsProcessed(state.iterations() * examined(image));
    state.counters["corners"] = static_cast<double>(corners);
}

void detect(benchmark::State& state, const BasicImage<unsigned char>& image) {
    const int n = static_cast<int>(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        std::vector<ImageRef> corners;
        segment_test(n, image, corners, threshold);
        found = corners.size();
        benchmark::DoNotOptimize(corners.data());
    }
    finish(state, image, found);
}
void BM_SegmentTest(benchmark::State& state) { detect(state, grey_image()); }
void BM_SegmentTestStrided(benchmark::State& state) { detect(state, strided_grey_image()); }
BENCHMARK(BM_SegmentTest)->DenseRange(7, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentTestStrided)->DenseRange(7, 12)->Unit(benchmark::kMillisecond);

// The read floor: one plain pass over the image's bytes, row by row, summed
// eight at a time as 64-bit words (a sum the compiler vectorises, so the pass
// waits on memory rather than on arithmetic). No detector can scan the image
// faster than this.
void BM_ReadFloor(benchmark::State& state) {
    const Image<unsigned char>& image = grey_image();
    const size_t width = static_cast<size_t>(image.size().x);
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int y = 0; y < image.size().y; ++y) {
            const unsigned char* row = image[y];
            size_t x = 0;
            for (; x + 8 <= width; x += 8) {
                uint64_t word;
                std::memcpy(&word, row + x, 8);
                sum += word;
            }
            for (; x < width; ++x) sum += row[x];
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state, image, 0);
    state.SetBytesProcessed(state.iterations() * int64_t(image.totalsize()));
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

// A negative threshold, where a ring pixel may count both brighter and
// darker and most centres of a photo are corners.
void BM_SegmentTestNegativeThreshold(benchmark::State& state) {
    const Image<unsigned char>& image = grey_image();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<ImageRef> corners;
        segment_test(9, image, corners, static_cast<int>(state.range(0)));
        found = corners.size();
        benchmark::DoNotOptimize(corners.data());
    }
    finish(state, image, found);
}
BENCHMARK(BM_SegmentTestNegativeThreshold)->Arg(-5)->Unit(benchmark::kMillisecond);

// n = 9 at the threshold given, with one list cleared and reused from call to
// call as a loop over bands does: this leaves out the fresh pages of a new
// list, which cost more than the test itself when most centres are corners.
void BM_SegmentTestReusedList(benchmark::State& state) {
    const Image<unsigned char>& image = grey_image();
    std::vector<ImageRef> corners;
    for (auto _ : state) {
        corners.clear();
        segment_test(9, image, corners, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(corners.data());
    }
    finish(state, image, corners.size());
}
BENCHMARK(BM_SegmentTestReusedList)->Arg(20)->Arg(-5)->Unit(benchmark::kMillisecond);

void detect_with_tree(benchmark::State& state, const BasicImage<unsigned char>& image) {
    using TreeScan = void (*)(const BasicImage<unsigned char>&, std::vector<ImageRef>&, int);
    const TreeScan trees[] = {Internal::segment_test_tree_7,  Internal::segment_test_tree_8,
                              Internal::segment_test_tree_9,  Internal::segment_test_tree_10,
                              Internal::segment_test_tree_11, Internal::segment_test_tree_12};
    const TreeScan tree = trees[state.range(0) - 7];
    size_t found = 0;
    for (auto _ : state) {
        std::vector<ImageRef> corners;
        tree(image, corners, threshold);
        found = corners.size();
        benchmark::DoNotOptimize(corners.data());
    }
    finish(state, image, found);
}
void BM_SegmentTestTree(benchmark::State& state) { detect_with_tree(state, grey_image()); }
void BM_SegmentTestTreeStrided(benchmark::State& state) { detect_with_tree(state, strided_grey_image()); }
BENCHMARK(BM_SegmentTestTree)->DenseRange(7, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentTestTreeStrided)->Arg(9)->Unit(benchmark::kMillisecond);

// One vector level pinned, to compare SSE2 with AVX2 on the same processor.
void segment_test_at(benchmark::State& state, Internal::SegmentLevel level) {
    if (!Internal::segment_level_available(level)) {
        state.SkipWithError("this processor lacks the level");
        return;
    }
    const Image<unsigned char>& image = grey_image();
    const int n = static_cast<int>(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        std::vector<ImageRef> corners;
        Internal::segment_test_level(level, n, image, corners, threshold);
        found = corners.size();
        benchmark::DoNotOptimize(corners.data());
    }
    finish(state, image, found);
}
void BM_SegmentTestSse2(benchmark::State& state) { segment_test_at(state, Internal::SegmentLevel::Sse2); }
void BM_SegmentTestAvx2(benchmark::State& state) { segment_test_at(state, Internal::SegmentLevel::Avx2); }
BENCHMARK(BM_SegmentTestSse2)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentTestAvx2)->Arg(9)->Unit(benchmark::kMillisecond);

// Detection and suppression, as the command line runs them with -s.
void detect_and_suppress(benchmark::State& state, const BasicImage<unsigned char>& image) {
    const int n = static_cast<int>(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        std::vector<ImageRef> corners, survivors;
        segment_test(n, image, corners, threshold);
        fast_nonmax_t<ImageRef, collect_pos>(image, corners, threshold, survivors);
        found = survivors.size();
        benchmark::DoNotOptimize(survivors.data());
    }
    finish(state, image, found);
}
void BM_SegmentTestNonmax(benchmark::State& state) { detect_and_suppress(state, grey_image()); }
void BM_SegmentTestNonmaxStrided(benchmark::State& state) { detect_and_suppress(state, strided_grey_image()); }
BENCHMARK(BM_SegmentTestNonmax)->DenseRange(7, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentTestNonmaxStrided)->Arg(9)->Unit(benchmark::kMillisecond);

// Suppression alone, on the corners found once beforehand; items are still
// the pixels examined, so the rate adds to detection's like a time would.
void BM_NonmaxSuppression(benchmark::State& state) {
    const Image<unsigned char>& image = grey_image();
    std::vector<ImageRef> corners, survivors;
    segment_test(static_cast<int>(state.range(0)), image, corners, threshold);
    for (auto _ : state) {
        fast_nonmax_t<ImageRef, collect_pos>(image, corners, threshold, survivors);
        benchmark::DoNotOptimize(survivors.data());
    }
    finish(state, image, survivors.size());
}
BENCHMARK(BM_NonmaxSuppression)->Arg(9)->Unit(benchmark::kMillisecond);

// The readers' colour-to-grey step, row by row as they run it.
void BM_ConvertRgbToGrey(benchmark::State& state) {
    Image<Rgb<unsigned char>> colour;
    try {
        colour = colour_image();
    } catch (const Exceptions::All& error) {
        state.SkipWithError(("no colour samples: " + error.message).c_str());
        return;
    }
    Image<unsigned char> grey(colour.size());
    const unsigned long width = static_cast<unsigned long>(colour.size().x);
    for (auto _ : state) {
        for (int y = 0; y < colour.size().y; ++y)
            Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char, Pixel::CIE<Rgb<unsigned char>, unsigned char>>::convert(colour[y], grey[y], width);
        benchmark::DoNotOptimize(grey.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(colour.totalsize()));
}
BENCHMARK(BM_ConvertRgbToGrey)->Unit(benchmark::kMillisecond);

// img_load of a 12 Mpixel colour JPEG (the colour mosaic, written by the
// library's encoder) held in memory: decoding plus the grey conversion.
void BM_LoadJpeg(benchmark::State& state) {
    std::string file;
    try {
        std::ostringstream out;
        JPEG::writeJPEG(colour_image(), out);
        file = out.str();
        std::istringstream probe(file);
        Image<unsigned char> image;
        img_load(image, probe);
        if (image.size() != mosaic_size) throw Exceptions::Image_IO::UnsupportedImageType();
    } catch (const Exceptions::All& error) {
        state.SkipWithError(("JPEG input or output is unavailable: " + error.message).c_str());
        return;
    }
    for (auto _ : state) {
        std::istringstream in(file);
        Image<unsigned char> image;
        img_load(image, in);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mosaic_size.x) * mosaic_size.y);
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Load the image before timing anything, so that a bad file is one clear
    // error rather than an exception out of a benchmark.
    try {
        grey_image();
    } catch (const Exceptions::All& error) {
        std::cerr << "segcorner_bench: " << error.message << "\n";
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
