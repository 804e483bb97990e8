// How much data a stream has left, for readers that refuse a file whose
// header declares more than the file can hold before they allocate for it.
#pragma once

#include <istream>

namespace Lumo {

// The bytes from the stream's position to its end, when the stream can seek
// (a file); false for a pipe or a device without a size. The position is
// left where it was.
bool stream_bytes_left(std::istream& in, unsigned long long& left);

}  // namespace Lumo
