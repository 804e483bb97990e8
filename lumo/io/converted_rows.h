// Filling a grey image from a reader of another pixel type, row by row
// through a one-row buffer, so that the source image is never held whole.
#pragma once

#include <memory>

#include "lumo/image.h"
#include "lumo/pixel_conversion.h"

namespace Lumo {
namespace Internal {

// read_row(buffer) puts the next row of Source pixels into buffer; each row
// is then converted into the image with Conversion.
template <class Source, class Conversion, class ReadRow>
void read_converted_rows(BasicImage<unsigned char>& image, ReadRow read_row) {
    const unsigned long width = static_cast<unsigned long>(image.size().x);
    std::unique_ptr<Source[]> row(new Source[width]);
    for (int y = 0; y < image.size().y; ++y) {
        read_row(row.get());
        Pixel::ConvertPixels<Source, unsigned char, Conversion>::convert(row.get(), image[y], width);
    }
}

}  // namespace Internal
}  // namespace Lumo
