// Saving an 8-bit grey or colour image in one of the output formats, and
// choosing that format from an output file name.
#pragma once

#include <ostream>
#include <string>

#include "lumo/image.h"

namespace Lumo {

// Wrapped in a namespace of its own so values read ImageType::PNM and the
// type ImageType::ImageType. Unknown names an extension no writer produces.
namespace ImageType {
enum ImageType { PNM = 0, PS, EPS, BMP, JPEG, PNG, TIFF, WEBP, Unknown };
}

// By the extension of the name's last part (after its last "/"): the text
// after its last dot, compared without regard to case. pgm, ppm, pnm, ps,
// eps, bmp, jpg, jpeg, png, tif, tiff and webp are written; a name without an
// extension (no dot, or a dot at the end) and the empty name give PNM; any
// other extension gives Unknown.
ImageType::ImageType image_type_from_filename(const std::string& name);

// The refusal for a name of type Unknown: "cannot write FORMAT (.ext): " and
// the extensions that can be written.
std::string unwritable_type_message(const std::string& name);

// Throws Exceptions::Image_IO::UnwritableType with that message when `name`
// has an extension no writer produces, so a caller can refuse it before
// reading anything.
void require_writable_type(const std::string& name);

// Writes `image` in format `type` through that format's writer. Unknown
// throws UnwritableType; a value outside the enumeration writes nothing.
// Instantiated for unsigned char and Rgb<unsigned char>.
template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, ImageType::ImageType type);

}  // namespace Lumo
