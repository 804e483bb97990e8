// Filling an 8-bit grey image from any reader, converting row by row through
// a one-row buffer so that the source pixels are never held whole.
#pragma once

#include "lumo/image.h"
#include "lumo/row_source.h"

namespace Lumo {

// Reads every row of `source` into `image`, which must have its size: grey
// samples as they are (16-bit ones keep their high byte), colour through the
// colour-to-grey weights, alpha ignored.
void read_grey(RowSource& source, BasicImage<unsigned char>& image);

}  // namespace Lumo
