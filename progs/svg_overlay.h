// The SVG overlay: a document of the image's size that shows the image
// (grey, or colour for -c) embedded as a PNG and a red circle of radius 3
// around each corner, each circle carrying the corner's score in
// data-score. Pixel (x, y) covers the unit square from (x, y), so a corner's
// circle is centred at (x + 0.5, y + 0.5).
#pragma once

#include <ostream>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"

void write_svg_overlay(const Lumo::BasicImage<unsigned char>& image, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out);
void write_svg_overlay(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image,
                       const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                       std::ostream& out);
