// Filling an 8-bit grey image from any reader, converting row by row through
// a one-row buffer so that the source pixels are never held whole; and, for
// callers that show the picture in colour, a colour copy from the same rows.
#pragma once

#include <cstddef>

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

// The same conversion for callers that hold a source's rows themselves, as
// the band pipeline does: the rows are read into byte buffers of
// row_bytes() each (aligned as new[] aligns them) and converted later,
// possibly on another thread.
class GreyRows {
public:
    // Throws for a channel count read_grey refuses.
    explicit GreyRows(const RowSource& source);

    std::size_t row_bytes() const { return source_row_bytes; }
    // Whether the source rows are grey bytes already.
    bool already_grey() const { return convert_samples == nullptr; }

    // The next `count` rows of `source` into `rows`.
    void read(RowSource& source, unsigned char* rows, unsigned long count) const;
    // `count` pixels of source rows to grey.
    void convert(const unsigned char* rows, unsigned char* grey, unsigned long count) const;
    // `count` pixels of source rows to 8-bit RGB, 3 bytes a pixel, as
    // read_grey_and_colour makes its colour copy.
    void convert_colour(const unsigned char* rows, unsigned char* rgb, unsigned long count) const;

private:
    std::size_t source_row_bytes;
    bool two_byte;
    void (*convert_samples)(const unsigned char*, unsigned char*, unsigned long);
    void (*colour_samples)(const unsigned char*, unsigned char*, unsigned long);
};

}  // namespace Lumo
