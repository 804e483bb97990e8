// The image with its corners marked: an EPS overlay for names ending in ps or
// eps, otherwise a colour raster with a red plus sign on every corner. The
// colour form shows the decoded colour picture (-c) instead of its grey copy.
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

// The raster form's picture: the image in colour with a red plus sign on
// each corner; arms that fall outside the image are left out one by one.
Lumo::Image<Lumo::Rgb<unsigned char>> marked_raster(const Lumo::Image<unsigned char>& image,
                                                    const std::vector<Lumo::ImageRef>& corners);
Lumo::Image<Lumo::Rgb<unsigned char>> marked_raster(const Lumo::Image<Lumo::Rgb<unsigned char>>& image,
                                                    const std::vector<Lumo::ImageRef>& corners);

void write_marked_image(const Lumo::Image<unsigned char>& image, const std::vector<Lumo::ImageRef>& corners,
                        std::ostream& out, const std::string& name);
void write_marked_image(const Lumo::Image<Lumo::Rgb<unsigned char>>& image,
                        const std::vector<Lumo::ImageRef>& corners, std::ostream& out, const std::string& name);
