// The SVG overlay: a document of the image's size that shows the image
// (grey, or colour for -c) embedded as a PNG and a red circle of radius 3
// around each corner, each circle carrying the corner's score in
// data-score. Pixel (x, y) covers the unit square from (x, y), so a corner's
// circle is centred at (x + 0.5, y + 0.5).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"

// The document in pieces, for writing it as the image arrives: the text
// before the picture's data URI, the URI's start (the PNG's bytes follow in
// base64), the text between the URI and the circles, and the text after the
// circles.
std::string svg_document_head(Lumo::ImageRef size);
constexpr char png_data_uri_prefix[] = "data:image/png;base64,";
extern const char svg_picture_end[];
extern const char svg_document_tail[];

// The circles of `corners`, scores[i] with corners[i], one line each.
void write_svg_circles(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                       std::ostream& out);

// The most bytes one circle's line takes.
constexpr std::size_t longest_svg_circle = 96;
// Writes the circles of the corners [first, last), scores[i] with first[i],
// at `out`, which has room for longest_svg_circle bytes per corner, and
// returns the end of the text.
char* format_svg_circles(const Lumo::ImageRef* first, const Lumo::ImageRef* last, const int* scores, char* out);
