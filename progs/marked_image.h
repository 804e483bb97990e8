// The parts of the image with its corners marked: for the page formats (EPS,
// PS) the marks drawn over the picture as circles, for the rasters the red
// plus signs painted on its colour copy.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"

// The EPS form after its image: the drawing set-up, then one line "x y c"
// per corner, which draws its circle.
void write_eps_marks_setup(std::ostream& out);
constexpr std::size_t longest_eps_mark = 26;  // two ints, a space and " c\n"
// Writes the lines of the corners [first, last) at `out`, which has room for
// longest_eps_mark bytes per corner, and returns the end of the text.
char* format_eps_marks(const Lumo::ImageRef* first, const Lumo::ImageRef* last, char* out);

// Paints the red plus signs (the corner, then right, below, left and above
// it) of `corners` (of any rows) on image rows
// [first_row, end_row), held packed from `rows` at 3 bytes a pixel in an
// image `width` wide; arms that fall outside those rows are left out.
void paint_marks(unsigned char* rows, int width, int first_row, int end_row,
                 const std::vector<Lumo::ImageRef>& corners);
