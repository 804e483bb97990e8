// TIFF input through libtiff.
#pragma once

#include <istream>

#include "lumo/image.h"

namespace Lumo {
namespace TIFF {

template <class T>
void readTIFF(Image<T>& image, std::istream& in);

}  // namespace TIFF
}  // namespace Lumo
