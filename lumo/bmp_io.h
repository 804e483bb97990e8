// Windows bitmap input and output.
#pragma once

#include <istream>
#include <ostream>

#include "lumo/image.h"

namespace Lumo {
namespace BMP {

template <class T>
void readBMP(Image<T>& image, std::istream& in);

template <class T>
void writeBMP(const BasicImage<T>& image, std::ostream& out);

}  // namespace BMP
}  // namespace Lumo
