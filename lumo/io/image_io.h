// Loading an image of any supported format as 8-bit grey.
#pragma once

#include <istream>

#include "lumo/image.h"

namespace Lumo {

// Recognises the format by the stream's first byte and hands the stream to
// that format's reader, which resizes `image` to the picture's size.
template <class T>
void img_load(Image<T>& image, std::istream& in);

}  // namespace Lumo
