// The look of the marks the tool draws on the corners, as the command line
// gives it: a colour, by name or as #rrggbb, and a size, which each form
// reads as its own measure (a plus sign's arm, a circle's radius).
#pragma once

#include <string>

#include "lumo/rgb.h"

struct MarkStyle {
    Lumo::Rgb<unsigned char> colour{255, 0, 0};
    int size = 0;  // 0: the form's own default
};

// The sizes --mark-size takes: past 64 a plus sign on each of a dense
// image's corners would paint most of it.
constexpr int smallest_mark_size = 1;
constexpr int largest_mark_size = 64;

// The colour named by `text`: a name of mark_colour_names() in any case, or
// "#rrggbb" (hexadecimal digits in any case). False for anything else.
bool parse_mark_colour(const std::string& text, Lumo::Rgb<unsigned char>& colour);

// The names parse_mark_colour takes, as "red, green, ..., black".
std::string mark_colour_names();
