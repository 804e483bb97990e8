// JPEG input and output through libjpeg.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace JPEG {

// Decodes the JPEG at the stream's position into 8-bit grey (colour files
// through the CIE weights) and resizes `image` to it. The stream is left just
// after the end-of-image marker when libjpeg met it in the data.
// The reader of the format table: reads the headers at the stream's position.
std::unique_ptr<RowSource> open_reader(std::istream& in);

template <class T>
void readJPEG(Image<T>& image, std::istream& in);

// Writes a baseline JPEG at quality 95: one component for grey images, RGB
// input for colour images, coded with full-resolution chroma (4:4:4).
template <class T>
void writeJPEG(const BasicImage<T>& image, std::ostream& out);

}  // namespace JPEG
}  // namespace Lumo
