// Selections of the strongest corners from a stream of corners in raster
// order, in memory bounded by what they keep: the strongest K of the whole
// stream, or the strongest K of each cell of a grid. Equal scores go to the
// corner earlier in the stream, and the kept corners come out in stream order.
#pragma once

#include <cstddef>
#include <vector>

#include "lumo/image_ref.h"

namespace Lumo {

// The `count` highest-scoring corners: a heap of at most `count` entries.
class StrongestCorners {
public:
    explicit StrongestCorners(std::size_t count) : wanted(count) {}

    void add(const ImageRef& corner, int score);
    bool empty() const { return heap.empty(); }
    // Appends the kept corners, in stream order, and starts over.
    void take(std::vector<ImageRef>& corners, std::vector<int>& scores);

    struct Entry {
        long long order;
        ImageRef position;
        int score;
    };

private:
    std::size_t wanted;
    long long added = 0;
    std::vector<Entry> heap;  // the weakest kept entry on top
};

// The `per_cell` highest-scoring corners of each `cell_size` square cell of a
// grid from (0, 0): a heap for each cell of the current row of cells, handed
// out once the stream has passed that row.
class StrongestPerCell {
public:
    // cell_size must be positive.
    StrongestPerCell(int cell_size, std::size_t per_cell);

    // Corners in raster order.
    void add(const ImageRef& corner, int score);
    // Appends the kept corners of every row of cells the stream has passed
    // (after finish(), of all), in stream order.
    void take_completed(std::vector<ImageRef>& corners, std::vector<int>& scores);
    // The stream has ended.
    void finish();

private:
    void complete_cell_row();

    int cell_size;
    std::size_t per_cell;
    int cell_row = 0;
    std::vector<StrongestCorners> cells;  // by cell column, for the current row of cells
    std::vector<int> touched;              // cell columns with corners in it
    std::vector<ImageRef> done_corners;
    std::vector<int> done_scores;
};

}  // namespace Lumo
