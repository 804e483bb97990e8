/*
 * Opens the reader while a BandReading object is in scope, which ends on return.
 */
#include "lumo/pipeline/band_reader.h"

#include "lumo/io/image_io.h"
#include "lumo/io/shared/reader_limits.h"

namespace Lumo {

std::unique_ptr<RowSource> open_band_reader(std::istream& in) {
    const BandReading bands;
    return open_image_reader(in);
}

}  // namespace Lumo
