// The image with its corners marked: an EPS overlay for names ending in ps or
// eps, otherwise a colour raster with a red plus sign on every corner. The
// colour form shows the decoded colour picture (-c) instead of its grey copy.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"

void write_marked_image(const Lumo::Image<unsigned char>& image, const std::vector<Lumo::ImageRef>& corners,
                        std::ostream& out, const std::string& name);
void write_marked_image(const Lumo::Image<Lumo::Rgb<unsigned char>>& image,
                        const std::vector<Lumo::ImageRef>& corners, std::ostream& out, const std::string& name);
