// The one limit of loading a picture whole: an image counts its pixels in
// int, so it holds at most INT_MAX of them. Readers apply only the limits of
// their format (a band of rows of any picture fits them); the loaders that
// fill one image check this before they allocate it.
#pragma once

#include <string>

namespace Lumo {

// Throws UnsupportedImageType naming the `format` ("PNG") and the size when
// a picture of `width` x `height` pixels has more than INT_MAX of them.
void require_whole_image_size(const std::string& format, int width, int height);

}  // namespace Lumo
