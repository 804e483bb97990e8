// The image with its corners marked: an EPS overlay for names ending in ps or
// eps, otherwise a colour raster with a red plus sign on every corner.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"

// The plus sign painted on each corner of the raster form: the corner, then
// right, below, left and above it.
extern const Lumo::ImageRef mark_offsets[5];

void write_marked_image(const Lumo::Image<unsigned char>& image, const std::vector<Lumo::ImageRef>& corners,
                        std::ostream& out, const std::string& name);
