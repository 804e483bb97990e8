// The decoding work of a JPEG-compressed TIFF, checked before libtiff
// decodes any of it: libtiff drives libjpeg itself, out of reach of the JPEG
// reader's progress monitor, so the work is counted from the headers of the
// JPEG data of every strip or tile instead, at the same rates (arithmetic
// decisions at the most a block can take).
#pragma once

#include <cstdint>

struct tiff;

namespace Lumo {
namespace TIFF {
namespace Internal {

// Throws MalformedImage when the JPEG data of all strips or tiles together
// needs more work than a file of `file_size` bytes allows, scaled by
// `allowance_scale` (ReadLimits::allowance_scale).
void check_jpeg_work(::tiff* tif, std::uint64_t file_size, unsigned allowance_scale = 1);

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
