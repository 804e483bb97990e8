// WebP input and output through libwebp.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace WEBP {

// The reader of the format table: reads the whole RIFF container at the
// stream's position and hands out red, green, blue rows of the still image
// it holds, lossy or lossless; alpha is ignored. Animations are refused.
// limits.allowance_scale scales the pixels a small file may decode to.
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

// A lossless WebP (grey as equal red, green and blue), fed its rows top
// first. libwebp codes the picture whole, so the writer holds it, 4 bytes a
// pixel, and codes it in finish(). Throws WriteError, before writing
// anything, for sizes WebP cannot hold (1 to 16383 pixels each way), for
// more than 16 Mi pixels (the encoder holds about 20 bytes a pixel), and
// when libwebp fails.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels);

// The same for a whole image: grey for grey images, RGB for colour.
template <class T>
void writeWEBP(const BasicImage<T>& image, std::ostream& out);

}  // namespace WEBP
}  // namespace Lumo
