// JPEG input and output through libjpeg.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace JPEG {

// Decodes the JPEG at the stream's position into 8-bit grey (colour files
// through the CIE weights) and resizes `image` to it. The stream is left just
// after the end-of-image marker when libjpeg met it in the data.
// The reader of the format table: reads the headers at the stream's position.
// The work a file may take scales with `limits.allowance_scale`; the
// one-argument form takes the defaults.
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

template <class T>
void readJPEG(Image<T>& image, std::istream& in);

// A baseline JPEG at quality 95 written as its rows come: one component for
// 1 channel, RGB input for 3, coded with full-resolution chroma (4:4:4).
// Throws WriteError, before writing anything, for a size JPEG cannot hold
// (none, or above 65500 pixels either way).
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels);

// The same for a whole image: grey for grey images, RGB for colour.
template <class T>
void writeJPEG(const BasicImage<T>& image, std::ostream& out);

}  // namespace JPEG
}  // namespace Lumo
