// Corners with their scores as text tables: the list with a score column
// ("x y score"), CSV with a header line, and one JSON object that also says
// how the corners were found. Every form lists the corners in the order
// given, one line each; scores[i] belongs to corners[i].
#pragma once

#include <ostream>
#include <vector>

#include "lumo/image.h"

// "x y score" per line.
void write_scored_corner_list(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                              std::ostream& out);

// The header line "x,y,score", then "x,y,score" per corner.
void write_corner_csv(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                      std::ostream& out);

// What the JSON object tells besides the corners.
struct CornerRunInfo {
    Lumo::ImageRef image_size;
    int n = 9;
    int threshold = 20;
    bool nonmax = false;
    long long max_corners = 0;  // -k; 0 when not given
    int grid = 0;               // --grid; 0 when not given
};

// {"width": W, "height": H, "n": N, "threshold": T, "nonmax": true|false,
//  ["max_corners": K, "grid": S,] "columns": ["x", "y", "score"],
//  "corners": [[x, y, score], ...]}
// with each corner on a line of its own; valid JSON for any number of corners.
void write_corner_json(const CornerRunInfo& info, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out);
