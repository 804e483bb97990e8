/*
 * Keeps the strongest corners of a stream in bounded heaps and returns them in stream order.
 * StrongestPerCell runs one StrongestCorners per cell column and drains them when a corner falls
 * in another row of cells, so its input must be in raster order. Completed rows collect in
 * done_corners and done_scores until taken.
 */
#include "lumo/detect/corner_selection.h"

#include <algorithm>

namespace Lumo {

namespace {

// Whether `a` is the weaker: the lower score, or the later of equal ones.
bool weaker(const StrongestCorners::Entry& a, const StrongestCorners::Entry& b) {
    return a.score != b.score ? a.score < b.score : a.order > b.order;
}

// The heap's comparison puts the weakest entry on top.
bool stronger(const StrongestCorners::Entry& a, const StrongestCorners::Entry& b) { return weaker(b, a); }

}  // namespace

void StrongestCorners::add(const ImageRef& corner, int score) {
    // Even a corner rejected below is numbered, so order is its place in the stream since the last
    // take.
    const Entry entry{added++, corner, score};
    if (wanted == 0) return;
    if (heap.size() < wanted) {
        heap.push_back(entry);
        std::push_heap(heap.begin(), heap.end(), stronger);
        return;
    }
    // A later corner displaces the weakest only with a higher score.
    if (score <= heap.front().score) return;
    // pop_heap moves the weakest entry to the back, where the new one overwrites it. With wanted =
    // 2 and scores 5, 9, 7, the 7 replaces the 5; another 7 is then turned away.
    std::pop_heap(heap.begin(), heap.end(), stronger);
    heap.back() = entry;
    std::push_heap(heap.begin(), heap.end(), stronger);
}

void StrongestCorners::take(std::vector<ImageRef>& corners, std::vector<int>& scores) {
    std::sort(heap.begin(), heap.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (const Entry& entry : heap) {
        corners.push_back(entry.position);
        scores.push_back(entry.score);
    }
    heap.clear();
    added = 0;
}

StrongestPerCell::StrongestPerCell(int size, std::size_t count) : cell_size(size), per_cell(count) {}

void StrongestPerCell::add(const ImageRef& corner, int score) {
    const int row = corner.y / cell_size;
    if (row != cell_row) {
        complete_cell_row();
        cell_row = row;
    }
    const std::size_t column = static_cast<std::size_t>(corner.x / cell_size);
    if (column >= cells.size()) cells.resize(column + 1, StrongestCorners(per_cell));
    // Checked before the add, which can make the heap non-empty; an unlisted column would not be
    // drained with its row.
    if (cells[column].empty()) touched.push_back(static_cast<int>(column));
    cells[column].add(corner, score);
}

// The cells' corners merged back into raster order: within a row of cells
// they interleave, so they are sorted by position.
void StrongestPerCell::complete_cell_row() {
    if (touched.empty()) return;
    const std::size_t first = done_corners.size();
    for (int column : touched) cells[static_cast<std::size_t>(column)].take(done_corners, done_scores);
    touched.clear();
    std::vector<std::size_t> order(done_corners.size() - first);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = first + i;
    // Sorting indices lets one permutation serve both lists. With cell_size 10, corners (2,0),
    // (12,0), (3,1) leave the cells as (2,0), (3,1), (12,0), and the order becomes first, first +
    // 2, first + 1.
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const ImageRef& p = done_corners[a];
        const ImageRef& q = done_corners[b];
        return p.y != q.y ? p.y < q.y : p.x < q.x;
    });
    // Gathered in temporaries, since writing in place would overwrite entries still to be read.
    std::vector<ImageRef> corners(order.size());
    std::vector<int> scores(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        corners[i] = done_corners[order[i]];
        scores[i] = done_scores[order[i]];
    }
    std::copy(corners.begin(), corners.end(), done_corners.begin() + static_cast<long>(first));
    std::copy(scores.begin(), scores.end(), done_scores.begin() + static_cast<long>(first));
}

void StrongestPerCell::take_completed(std::vector<ImageRef>& corners, std::vector<int>& scores) {
    corners.insert(corners.end(), done_corners.begin(), done_corners.end());
    scores.insert(scores.end(), done_scores.begin(), done_scores.end());
    done_corners.clear();
    done_scores.clear();
}

void StrongestPerCell::finish() { complete_cell_row(); }

}  // namespace Lumo
