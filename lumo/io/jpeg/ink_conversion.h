// CMYK rows, as libjpeg decodes CMYK and YCCK files, to red, green and blue.
#pragma once

namespace Lumo {
namespace JPEG {

// `pixels` pixels of cyan, magenta, yellow and black from `ink` to red, green
// and blue in `rgb`. Inverted samples (Adobe's convention: 0 is full ink)
// give r = c * k / 255; plain ones r = (255 - c) * (255 - k) / 255; both
// rounded to the nearest, and likewise for green and blue.
void ink_to_rgb(const unsigned char* ink, unsigned char* rgb, unsigned long pixels, bool inverted);

}  // namespace JPEG
}  // namespace Lumo
