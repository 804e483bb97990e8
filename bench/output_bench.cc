// What follows detection: the strongest-K selections against sorting every
// corner, and the scored text forms (CSV, JSON, the list with scores) against
// the plain list, on the corners of the benchmark image (n = 9). Items are
// corners.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <streambuf>
#include <vector>

#include "bench/bench_image.h"
#include "lumo/detect/corner_scores.h"
#include "tests/support/whole_image_outputs.h"
#include "progs/corner_list.h"
#include "progs/corner_table.h"
#include "progs/svg_overlay.h"

using namespace Lumo;

namespace {

struct Scored {
    std::vector<ImageRef> corners;
    std::vector<int> scores;
};

// The corner sets measured: those of a default run (threshold 20), of a run
// with -s, and the 300,000 or so of threshold 15 on the 12 Mpixel mosaic.
enum CornerSet { Default, Suppressed, Many };

const Scored& scored_corners(CornerSet set) {
    static Scored sets[3];
    Scored& wanted = sets[set];
    if (wanted.corners.empty())
        detect_scored(9, grey_image(), set == Many ? 15 : 20, set == Suppressed, wanted.corners, wanted.scores);
    return wanted;
}

// The plain selection: sort every corner by score (then list order), keep
// the first `keep` of each group, and restore the list order.
template <class GroupOf>
void select_by_sorting(Scored& s, std::size_t keep, GroupOf group_of) {
    std::vector<std::size_t> order(s.corners.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const long long ga = group_of(s.corners[a]), gb = group_of(s.corners[b]);
        if (ga != gb) return ga < gb;
        return s.scores[a] != s.scores[b] ? s.scores[a] > s.scores[b] : a < b;
    });
    std::vector<char> kept(order.size(), 0);
    std::size_t in_group = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        in_group = i > 0 && group_of(s.corners[order[i]]) == group_of(s.corners[order[i - 1]]) ? in_group + 1 : 0;
        kept[order[i]] = in_group < keep;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i]) {
            s.corners[out] = s.corners[i];
            s.scores[out++] = s.scores[i];
        }
    s.corners.resize(out);
    s.scores.resize(out);
}

// Each case starts from a fresh copy of the many corners; the copy is not
// timed.
template <class Select>
void run_selection(benchmark::State& state, Select select) {
    const Scored& input = scored_corners(Many);
    std::size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scored s = input;
        state.ResumeTiming();
        select(s);
        kept = s.corners.size();
        benchmark::DoNotOptimize(s.corners.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.corners.size()));
    state.counters["corners"] = static_cast<double>(input.corners.size());
    state.counters["kept"] = static_cast<double>(kept);
}

long long whole_image(const ImageRef&) { return 0; }

void BM_SelectStrongest(benchmark::State& state) {
    const std::size_t k = static_cast<std::size_t>(state.range(0));
    run_selection(state, [k](Scored& s) { select_strongest(s.corners, s.scores, k); });
}
void BM_SelectStrongestBySorting(benchmark::State& state) {
    const std::size_t k = static_cast<std::size_t>(state.range(0));
    run_selection(state, [k](Scored& s) { select_by_sorting(s, k, whole_image); });
}
BENCHMARK(BM_SelectStrongest)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectStrongestBySorting)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Arguments: cell size, corners per cell.
void BM_SelectPerCell(benchmark::State& state) {
    const int cell = static_cast<int>(state.range(0));
    const std::size_t k = static_cast<std::size_t>(state.range(1));
    run_selection(state, [cell, k](Scored& s) { select_strongest_per_cell(s.corners, s.scores, cell, k); });
}
void BM_SelectPerCellBySorting(benchmark::State& state) {
    const int cell = static_cast<int>(state.range(0));
    const std::size_t k = static_cast<std::size_t>(state.range(1));
    run_selection(state, [cell, k](Scored& s) {
        select_by_sorting(s, k, [cell](const ImageRef& p) {
            return static_cast<long long>(p.y / cell) << 32 | p.x / cell;
        });
    });
}
BENCHMARK(BM_SelectPerCell)->Args({32, 2})->Args({8, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectPerCellBySorting)->Args({32, 2})->Args({8, 1})->Unit(benchmark::kMillisecond);

// Keeps a count of the bytes, as writing to /dev/null would.
class discarding_buffer : public std::streambuf {
public:
    long long count = 0;

protected:
    int_type overflow(int_type c) override {
        ++count;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += n;
        return n;
    }
};

enum Form { List, ScoredList, Csv, Json };

// Argument 0: the form; argument 1: the corner set.
void BM_WriteCorners(benchmark::State& state) {
    const Form form = static_cast<Form>(state.range(0));
    const CornerSet set = static_cast<CornerSet>(state.range(1));
    const Scored& s = scored_corners(set);
    CornerRunInfo info;
    info.image_size = grey_image().size();
    info.nonmax = set == Suppressed;
    discarding_buffer sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        switch (form) {
            case List: write_corner_list(s.corners, out); break;
            case ScoredList: write_scored_corner_list(s.corners, s.scores, out); break;
            case Csv: write_corner_csv(s.corners, s.scores, out); break;
            case Json: write_corner_json(info, s.corners, s.scores, out); break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.corners.size()));
    state.counters["corners"] = static_cast<double>(s.corners.size());
    state.counters["bytes"] = static_cast<double>(sink.count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WriteCorners)
    ->ArgNames({"form", "set"})
    ->ArgsProduct({{List, ScoredList, Csv, Json}, {Default, Suppressed, Many}})
    ->Unit(benchmark::kMillisecond);

// The SVG overlay of the image with the suppressed corners: mostly the PNG
// encoding of the picture. Items are pixels.
void BM_WriteSvgOverlay(benchmark::State& state) {
    const Scored& s = scored_corners(Suppressed);
    discarding_buffer sink;
    std::ostream out(&sink);
    for (auto _ : state) write_svg_overlay(grey_image(), s.corners, s.scores, out);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grey_image().totalsize()));
    state.counters["bytes"] = static_cast<double>(sink.count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WriteSvgOverlay)->Unit(benchmark::kMillisecond);

}  // namespace
