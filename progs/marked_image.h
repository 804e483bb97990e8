// The parts of the image with its corners marked: for the page formats (EPS,
// PS) the marks drawn over the picture as circles, for the rasters the plus
// signs painted on its colour copy, both in the colour and size of a
// MarkStyle.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"
#include "progs/mark_style.h"

// The EPS form after its image: the drawing set-up, with circles of the
// style's radius (3 by default) in its colour, then one line "x y c" per
// corner, which draws its circle.
void write_eps_marks_setup(std::ostream& out, const MarkStyle& style);
constexpr std::size_t longest_eps_mark = 26;  // two ints, a space and " c\n"
// Writes the lines of the corners [first, last) at `out`, which has room for
// longest_eps_mark bytes per corner, and returns the end of the text.
char* format_eps_marks(const Lumo::ImageRef* first, const Lumo::ImageRef* last, char* out);

// A raster's plus sign: arms reaching `arm` pixels from the corner each way,
// 2 half_width + 1 pixels thick, centred on it.
struct PlusSign {
    Lumo::Rgb<unsigned char> colour;
    int arm;
    int half_width;
};

// The style's plus sign: arms of its size (1 by default), thickening by two
// pixels for every 8 of arm so that the sign keeps its shape when the
// picture is shown smaller.
PlusSign plus_sign(const MarkStyle& style);

// Paints `sign` on each of `corners` (of any rows) on image rows
// [first_row, end_row), held packed from `rows` at 3 bytes a pixel in an
// image `width` wide; what falls outside those rows is left out.
void paint_marks(unsigned char* rows, int width, int first_row, int end_row,
                 const std::vector<Lumo::ImageRef>& corners, const PlusSign& sign);
