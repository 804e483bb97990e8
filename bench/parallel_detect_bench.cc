// The corners of one image in memory on 1 to 15 threads: find_image_corners
// (what the Python module's detect calls) on the benchmarks' grey image,
// its rows lent in place. Wall time, as the threads share the work.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_image.h"
#include "lumo/pipeline/image_corners.h"

using namespace Lumo;

namespace {

void BM_FindImageCorners(benchmark::State& state, bool nonmax) {
    const Image<unsigned char>& image = grey_image();
    const int threads = static_cast<int>(state.range(0));
    std::vector<ImageRef> corners;
    std::vector<int> scores;
    for (auto _ : state) {
        find_image_corners(image, DetectorSettings{9, 20, nonmax, true}, threads, corners, scores);
        benchmark::DoNotOptimize(corners.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(image.size().x) * image.size().y);
}

void BM_FindImageCornersScored(benchmark::State& state) { BM_FindImageCorners(state, false); }
void BM_FindImageCornersNonmax(benchmark::State& state) { BM_FindImageCorners(state, true); }

}  // namespace

BENCHMARK(BM_FindImageCornersScored)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FindImageCornersNonmax)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->UseRealTime()->Unit(
    benchmark::kMillisecond);
