// The SVG overlay: a document that shows the image (grey, or colour for -c)
// embedded as a PNG and a circle around each corner, each circle carrying
// the corner's score in data-score. Its coordinates are the image's pixels
// (the viewBox) and it fills its viewer, keeping its shape, so that a
// browser shows it whole. Pixel (x, y) covers the unit square from (x, y), so a
// corner's circle is centred at (x + 0.5, y + 0.5).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"
#include "progs/mark_style.h"

// The circles' look, in image pixels.
struct SvgCircles {
    int radius;
    int stroke_width;
    Lumo::Rgb<unsigned char> colour;
};

// The circles of `style` on a picture of `size`. By default a picture shown
// whole keeps them the same on screen: radius 3 and a line 1 wide for every
// 1024 pixels of its longer side (at least once). A size sets the radius,
// and the line a third of it (at least 1).
SvgCircles svg_circles(const MarkStyle& style, Lumo::ImageRef size);

// The document in pieces, for writing it as the image arrives: the text
// before the picture's data URI, the URI's start (the PNG's bytes follow in
// base64), the text between the URI and the circles, and the text after the
// circles.
std::string svg_document_head(Lumo::ImageRef size);
constexpr char png_data_uri_prefix[] = "data:image/png;base64,";
std::string svg_picture_end(const SvgCircles& circles);
extern const char svg_document_tail[];

// The circles of `corners` with `radius`, scores[i] with corners[i], one line each.
void write_svg_circles(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores, int radius,
                       std::ostream& out);

// The most bytes one circle's line takes.
constexpr std::size_t longest_svg_circle = 112;
// Writes the circles of the corners [first, last), scores[i] with first[i],
// at `out`, which has room for longest_svg_circle bytes per corner, and
// returns the end of the text.
char* format_svg_circles(const Lumo::ImageRef* first, const Lumo::ImageRef* last, const int* scores, int radius,
                         char* out);
