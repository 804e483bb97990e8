// TIFF output through libtiff: 8-bit grey or RGB, LZW with horizontal
// differencing, in strips, little-endian.
#pragma once

#include <ostream>

#include "lumo/image.h"

namespace Lumo {
namespace TIFF {

// The file is made in memory and written to `out` whole, so nothing is
// written when libtiff fails; throws WriteError then, and for an image
// without pixels.
template <class T>
void writeTIFF(const BasicImage<T>& image, std::ostream& out);

}  // namespace TIFF
}  // namespace Lumo
