// The corner list: one line "x y" per corner, in list order.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "lumo/image.h"

// The most bytes one line takes: two ints, a space and a line feed.
constexpr std::size_t longest_corner_line = 24;

// Writes the lines of the corners [first, last) at `out`, which has room for
// longest_corner_line bytes per corner, and returns the end of the text.
char* format_corner_lines(const Lumo::ImageRef* first, const Lumo::ImageRef* last, char* out);

