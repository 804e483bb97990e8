// Placeholder until the BMP reader and writer land.
#include "lumo/bmp_io.h"

#include "lumo/exceptions.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace BMP {

template <class T>
void readBMP(Image<T>&, std::istream&) {
    throw Exceptions::Image_IO::UnsupportedImageType();
}

template <class T>
void writeBMP(const BasicImage<T>&, std::ostream&) {}

template void readBMP<unsigned char>(Image<unsigned char>&, std::istream&);
template void writeBMP<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeBMP<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace BMP
}  // namespace Lumo
