// Placeholder until the libjpeg reader and writer land.
#include "lumo/jpeg_io.h"

#include "lumo/exceptions.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace JPEG {

template <class T>
void readJPEG(Image<T>&, std::istream&) {
    throw Exceptions::Image_IO::UnsupportedImageType();
}

template <class T>
void writeJPEG(const BasicImage<T>&, std::ostream&) {}

template void readJPEG<unsigned char>(Image<unsigned char>&, std::istream&);
template void writeJPEG<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeJPEG<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace JPEG
}  // namespace Lumo
