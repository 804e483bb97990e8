#include "lumo/io/image_io.h"

#include <fstream>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/exceptions.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/tiff/tiff_io.h"

namespace Lumo {

template <class T>
void img_load(Image<T>& image, std::istream& in) {
    if (!in.good()) {
        const std::ifstream* file = dynamic_cast<const std::ifstream*>(&in);
        if (file != nullptr && !file->is_open()) throw Exceptions::Image_IO::IfstreamNotOpen();
        throw Exceptions::Image_IO::EofBeforeImage();
    }
    const int first = in.peek();
    if (!in.good()) throw Exceptions::Image_IO::EofBeforeImage();

    switch (first) {
        case 'P': PNM::readPNM(image, in); break;
        case 0xFF: JPEG::readJPEG(image, in); break;
        case 'I': TIFF::readTIFF(image, in); break;
        case 'B': BMP::readBMP(image, in); break;
        default: throw Exceptions::Image_IO::UnsupportedImageType();
    }
}

template void img_load<unsigned char>(Image<unsigned char>&, std::istream&);

}  // namespace Lumo
