// WebP input and output through libwebp.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace WEBP {

// The reader of the format table: reads the whole RIFF container at the
// stream's position and hands out red, green, blue rows of the still image
// it holds, lossy or lossless; alpha is ignored. Animations are refused.
std::unique_ptr<RowSource> open_reader(std::istream& in);

// Writes a lossless WebP (grey as equal red, green and blue). Throws
// WriteError, before writing anything, for sizes WebP cannot hold (1 to
// 16383 pixels each way) and when libwebp fails.
template <class T>
void writeWEBP(const BasicImage<T>& image, std::ostream& out);

}  // namespace WEBP
}  // namespace Lumo
