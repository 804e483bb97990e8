// Loading an image of any supported format as 8-bit grey.
#pragma once

#include <istream>
#include <memory>

#include "lumo/image.h"
#include "lumo/io/image_formats.h"
#include "lumo/read_limits.h"
#include "lumo/rgb.h"
#include "lumo/row_source.h"

namespace Lumo {

// Recognises the format by the stream's first bytes (image_format_of_content)
// and opens that format's reader on the stream with `limits`; the reader has
// then read the picture's headers. The bytes looked at are not taken from
// the stream, or, where it cannot give them back (a pipe), replayed to the
// reader from a stream the returned source owns.
std::unique_ptr<RowSource> open_image_reader(std::istream& in, const ReadLimits& limits = ReadLimits());

// Opens the stream's reader, resizes `image` to the picture's size and reads
// it into `image` as grey. A picture of more than 2^31 - 1 pixels does not
// fit an image and is refused before anything is allocated.
template <class T>
void img_load(Image<T>& image, std::istream& in);

// img_load for a caller that also shows the picture in colour: `grey` as
// img_load gives it and `colour` from the same decoded rows (grey files
// replicated, 16-bit samples by their high byte, alpha ignored).
void img_load(Image<unsigned char>& grey, Image<Rgb<unsigned char>>& colour, std::istream& in);

}  // namespace Lumo
