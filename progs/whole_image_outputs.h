// The outputs of corners already found on an image held whole, through the
// same sinks as the band pipeline's (output_sinks.h), for callers that have
// the image and its corners in memory. Corners in raster order; scores[i]
// belongs to corners[i].
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"
#include "progs/corner_table.h"

// One "x y" line per corner.
void write_corner_list(const std::vector<Lumo::ImageRef>& corners, std::ostream& out);
// "x y score" per line.
void write_scored_corner_list(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                              std::ostream& out);
// The header line "x,y,score", then "x,y,score" per corner.
void write_corner_csv(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                      std::ostream& out);
// The JSON object of corner_table.h.
void write_corner_json(const CornerRunInfo& info, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out);

// The SVG overlay of svg_overlay.h: the picture (grey, or in colour) and a
// circle with its score on each corner.
void write_svg_overlay(const Lumo::BasicImage<unsigned char>& image, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out);
void write_svg_overlay(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image,
                       const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                       std::ostream& out);

// The image with its corners marked, in the format `name`'s extension
// chooses: circles over the picture for a page format, red plus signs on
// its colour copy for a raster.
void write_marked_image(const Lumo::BasicImage<unsigned char>& image, const std::vector<Lumo::ImageRef>& corners,
                        std::ostream& out, const std::string& name);
void write_marked_image(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image,
                        const std::vector<Lumo::ImageRef>& corners, std::ostream& out, const std::string& name);
