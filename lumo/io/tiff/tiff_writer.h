// TIFF output through libtiff: 8-bit grey or RGB, Adobe Deflate (zlib's
// fastest level, without horizontal differencing), in strips of about
// 256 KB, little-endian; BigTIFF for an image whose file could pass classic
// TIFF's 4 GiB. Given tasks (RowWriter::use_tasks), the strips are deflated
// on them, several at once, and written in order: the same bytes as on one
// thread.
#pragma once

#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace TIFF {

// Written as the rows come to a temporary file in $TMPDIR (or /tmp), as
// libtiff needs to seek, and copied to `out` by finish(): nothing reaches
// `out` when libtiff fails, and `out` may be a pipe. Throws WriteError for a
// size without pixels, and when libtiff or the temporary file fails.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels);

// The same for a whole image: grey for grey images, RGB for colour.
template <class T>
void writeTIFF(const BasicImage<T>& image, std::ostream& out);

}  // namespace TIFF
}  // namespace Lumo
