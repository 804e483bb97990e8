#include "lumo/detect/corner_scores.h"

#include <algorithm>
#include <utility>

#include "lumo/detect/corner_score.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"

namespace Lumo {

void corner_scores(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners, int threshold,
                   std::vector<int>& scores) {
    scores.clear();
    if (corners.empty()) return;
    const Internal::CornerScorer scorer(ring_row_stride(image), threshold);
    scores.reserve(corners.size());
    for (const ImageRef& corner : corners) scores.push_back(scorer.score(&image[corner]));
}

void detect_scored(int n, const BasicImage<unsigned char>& image, int threshold, bool nonmax,
                   std::vector<ImageRef>& corners, std::vector<int>& scores) {
    corners.clear();
    scores.clear();
    segment_test(n, image, corners, threshold);
    if (!nonmax) {
        corner_scores(image, corners, threshold, scores);
        return;
    }
    std::vector<std::pair<ImageRef, int>> kept;
    fast_nonmax_t<std::pair<ImageRef, int>, collect_score>(image, corners, threshold, kept);
    corners.resize(kept.size());
    scores.resize(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        corners[i] = kept[i].first;
        scores[i] = kept[i].second;
    }
}

namespace {

// Marks the `keep` strongest of the corners whose indices fill [first, last).
void mark_strongest(std::size_t* first, std::size_t* last, std::size_t keep, const std::vector<int>& scores,
                    std::vector<char>& kept) {
    if (static_cast<std::size_t>(last - first) > keep) {
        // Higher score first, then earlier index: a strict total order, so
        // the K selected are the same whatever nth_element does with ties.
        std::nth_element(first, first + keep, last, [&scores](std::size_t a, std::size_t b) {
            return scores[a] != scores[b] ? scores[a] > scores[b] : a < b;
        });
        last = first + keep;
    }
    for (; first != last; ++first) kept[*first] = 1;
}

// Drops the unmarked corners, keeping the order of the rest.
void keep_marked(std::vector<ImageRef>& corners, std::vector<int>& scores, const std::vector<char>& kept) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        corners[out] = corners[i];
        scores[out] = scores[i];
        out += kept[i] != 0;
    }
    corners.resize(out);
    scores.resize(out);
}

}  // namespace

void select_strongest(std::vector<ImageRef>& corners, std::vector<int>& scores, std::size_t max_corners) {
    if (corners.size() <= max_corners) return;
    std::vector<std::size_t> order(corners.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<char> kept(corners.size(), 0);
    mark_strongest(order.data(), order.data() + order.size(), max_corners, scores, kept);
    keep_marked(corners, scores, kept);
}

void select_strongest_per_cell(std::vector<ImageRef>& corners, std::vector<int>& scores, int cell_size,
                               std::size_t per_cell) {
    const std::size_t count = corners.size();
    std::vector<char> kept(count, 0);
    std::vector<std::size_t> by_cell(count);
    // Corners per cell column of the current row of cells; only the entries
    // a row touched are reset, so a fine grid over a wide image costs no
    // more than its corners.
    std::vector<std::size_t> cell_start;
    std::vector<int> touched;
    std::size_t begin = 0;
    while (begin < count) {
        const int cell_row = corners[begin].y / cell_size;
        std::size_t end = begin;
        int columns = 0;
        while (end < count && corners[end].y / cell_size == cell_row) {
            columns = std::max(columns, corners[end].x / cell_size + 1);
            ++end;
        }
        // Counting sort of the row's corners by cell column; the cells may
        // come in any order, since the marks keep the list order.
        if (cell_start.size() < static_cast<std::size_t>(columns) + 1) cell_start.resize(columns + 1, 0);
        touched.clear();
        for (std::size_t i = begin; i < end; ++i) {
            const int column = corners[i].x / cell_size;
            if (cell_start[column + 1]++ == 0) touched.push_back(column);
        }
        std::size_t position = begin;
        for (int column : touched) {
            const std::size_t size = cell_start[column + 1];
            cell_start[column + 1] = position;  // now the write position of the cell
            position += size;
        }
        for (std::size_t i = begin; i < end; ++i) by_cell[cell_start[corners[i].x / cell_size + 1]++] = i;
        std::size_t cell_begin = begin;
        for (int column : touched) {
            const std::size_t cell_end = cell_start[column + 1];
            mark_strongest(by_cell.data() + cell_begin, by_cell.data() + cell_end, per_cell, scores, kept);
            cell_begin = cell_end;
            cell_start[column + 1] = 0;
        }
        begin = end;
    }
    keep_marked(corners, scores, kept);
}

}  // namespace Lumo
