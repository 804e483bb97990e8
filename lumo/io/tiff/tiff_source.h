// The stream a TIFF is read from, as the libtiff client procedures see it.
#pragma once

#include <cstdint>
#include <istream>

namespace Lumo {
namespace TIFF {
namespace Internal {

struct tiff_source {
    std::istream* stream;  // not owned
    std::int64_t start;    // where the TIFF begins; all TIFF offsets count from here
    std::uint64_t size;    // bytes from `start` to the end of the stream
};

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
