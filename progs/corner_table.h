// Corners with their scores as text tables: the list with a score column
// ("x y score"), CSV with a header line, and one JSON object that also says
// how the corners were found. Every form lists the corners in the order
// given, one line each; scores[i] belongs to corners[i].
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"

enum class TableForm { ScoredList, Csv, Json };

// The most bytes one corner's line takes in any form.
constexpr std::size_t longest_table_line = 64;

// Writes the lines of the corners [first, last), scores[i] with first[i], at
// `out`, which has room for longest_table_line bytes per corner, and returns
// the end of the text. Each JSON line begins with the comma that ends the
// line before it: for the first corner of the array, leave out the first byte.
char* format_table_lines(TableForm form, const Lumo::ImageRef* first, const Lumo::ImageRef* last, const int* scores,
                         char* out);

// The CSV form's header line; then "x,y,score" per corner.
constexpr char corner_csv_header[] = "x,y,score\n";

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
// with each corner on a line of its own; valid JSON for any number of corners:
// the object's text before the first corner, and after the last.
std::string corner_json_head(const CornerRunInfo& info);
const char* corner_json_tail(bool any_corners);
