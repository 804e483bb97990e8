// Images as PNG files in memory and as "data:image/png;base64,..." URIs, for
// embedding the picture in an SVG document; the bytes are the library's PNG writer's.
#pragma once

#include <ostream>
#include <string>

#include "lumo/image.h"
#include "lumo/rgb.h"

// The PNG file of an 8-bit grey or colour image. Throws
// Lumo::Exceptions::Image_IO::WriteError when libspng fails, and for an
// image without pixels, which PNG cannot hold.
std::string encode_png_grey(const Lumo::BasicImage<unsigned char>& image);
std::string encode_png_rgb(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image);

// "data:image/png;base64," and the base64 text of `png`, on one line.
constexpr char png_data_uri_prefix[] = "data:image/png;base64,";
void write_png_data_uri(const std::string& png, std::ostream& out);
