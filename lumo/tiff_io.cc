// Placeholder until the libtiff reader lands.
#include "lumo/tiff_io.h"

#include "lumo/exceptions.h"

namespace Lumo {
namespace TIFF {

template <class T>
void readTIFF(Image<T>&, std::istream&) {
    throw Exceptions::Image_IO::UnsupportedImageType();
}

template void readTIFF<unsigned char>(Image<unsigned char>&, std::istream&);

}  // namespace TIFF
}  // namespace Lumo
