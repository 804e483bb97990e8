// Saving an 8-bit grey or colour image in one of the output formats, and
// choosing that format from an output file name.
#pragma once

#include <ostream>
#include <string>

#include "lumo/image.h"

namespace Lumo {

// Wrapped in a namespace of its own so values read ImageType::PNM and the
// type ImageType::ImageType.
namespace ImageType {
enum ImageType { PNM = 0, PS, EPS, BMP, JPEG };
}

// The last dot of the whole name starts the extension, compared without
// regard to case: jpg, ps, eps and bmp are recognised; anything else,
// including no dot at all, gives PNM.
ImageType::ImageType image_type_from_filename(const std::string& name);

// Writes `image` in format `type` through that format's writer. A value
// outside the enumeration writes nothing. Instantiated for unsigned char and
// Rgb<unsigned char>.
template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, ImageType::ImageType type);

}  // namespace Lumo
