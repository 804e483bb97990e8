// JPEG input and output through libjpeg.
#pragma once

#include <istream>
#include <ostream>

#include "lumo/image.h"

namespace Lumo {
namespace JPEG {

template <class T>
void readJPEG(Image<T>& image, std::istream& in);

template <class T>
void writeJPEG(const BasicImage<T>& image, std::ostream& out);

}  // namespace JPEG
}  // namespace Lumo
