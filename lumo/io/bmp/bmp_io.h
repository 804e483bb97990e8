// Windows bitmap input and output: uncompressed files with 8 bits per pixel
// (palette) or 24 bits per pixel (blue, green, red).
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace BMP {

// Reads a bitmap into 8-bit grey: an identity grey palette is taken as is,
// any other palette and 24-bit colour through the colour-to-grey weights.
// Bottom-up and top-down files are read; every information header that
// begins with the 40-byte layout (40, 52, 56, 108 and 124 bytes) is accepted.
// The reader of the format table: reads the headers at the stream's position.
std::unique_ptr<RowSource> open_reader(std::istream& in);

template <class T>
void readBMP(Image<T>& image, std::istream& in);

// Writes grey as 8 bits per pixel with the identity grey palette and colour
// as 24 bits per pixel, bottom-up, with the 40-byte information header.
template <class T>
void writeBMP(const BasicImage<T>& image, std::ostream& out);

}  // namespace BMP
}  // namespace Lumo
