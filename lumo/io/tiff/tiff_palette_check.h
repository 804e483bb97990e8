// A palette TIFF whose colour map cannot be read. libtiff then ignores the
// map and reads the indices as grey (or as RGB for three samples), which is
// not the picture: the file must be refused, and only the directory as
// stored still says that it was a palette image.
#pragma once

struct tiff;

namespace Lumo {
namespace TIFF {
namespace Internal {

// Throws MalformedImage when the current directory declares a palette image
// but libtiff has no colour map for it.
void check_palette_colour_map(::tiff* tif);

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
