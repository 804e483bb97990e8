// Reading an image file, or a file's bytes, through the library's readers.
#pragma once

#include <pybind11/numpy.h>

namespace segcorner {

// The image as a (height, width) uint8 array of 8-bit grey, or with `grey`
// false as a (height, width, 3) array of its colours (grey files replicated,
// 16-bit samples by their high byte, alpha dropped). `source` is a
// path (str or os.PathLike) or the bytes of a file (bytes, bytearray or
// any other buffer). Raises TypeError for another kind of source, OSError
// when the file cannot be opened, and ValueError with the reader's message
// when its content is not an image the library reads.
// Returns the tuple (array, warnings): the decoder's warnings, a list of str.
// `source` may also be a file object: anything with read(), read in pieces.
pybind11::tuple read_image(const pybind11::object& source, bool grey);

}  // namespace segcorner
