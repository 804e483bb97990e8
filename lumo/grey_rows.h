// Filling an 8-bit grey image from any reader, converting row by row through
// a one-row buffer so that the source pixels are never held whole; and, for
// callers that show the picture in colour, a colour copy from the same rows.
#pragma once

#include "lumo/image.h"
#include "lumo/rgb.h"
#include "lumo/row_source.h"

namespace Lumo {

// Reads every row of `source` into `image`, which must have its size: grey
// samples as they are (16-bit ones keep their high byte), colour through the
// colour-to-grey weights, alpha ignored.
void read_grey(RowSource& source, BasicImage<unsigned char>& image);

// read_grey, and from the same rows a colour copy into `colour`, which gets
// the image's size: grey samples replicated, 16-bit samples by their high
// byte, alpha ignored. `colour` is left alone when reading fails.
void read_grey_and_colour(RowSource& source, BasicImage<unsigned char>& image, Image<Rgb<unsigned char>>& colour);

}  // namespace Lumo
