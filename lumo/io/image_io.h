// Loading an image of any supported format as 8-bit grey.
#pragma once

#include <istream>
#include <memory>

#include "lumo/image.h"
#include "lumo/rgb.h"
#include "lumo/row_source.h"

namespace Lumo {

// Recognises the format by the stream's first byte and opens that format's
// reader on the stream, which has then read the picture's headers.
std::unique_ptr<RowSource> open_image_reader(std::istream& in);

// Opens the stream's reader, resizes `image` to the picture's size and reads
// it into `image` as grey.
template <class T>
void img_load(Image<T>& image, std::istream& in);

// img_load for a caller that also shows the picture in colour: `grey` as
// img_load gives it and `colour` from the same decoded rows (grey files
// replicated, 16-bit samples by their high byte, alpha ignored).
void img_load(Image<unsigned char>& grey, Image<Rgb<unsigned char>>& colour, std::istream& in);

}  // namespace Lumo
