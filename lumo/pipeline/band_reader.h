// Opening a reader for the band pipeline: the format table's reader, with
// the size limits of band-by-band reading.
#pragma once

#include <istream>
#include <memory>

#include "lumo/row_source.h"

namespace Lumo {

std::unique_ptr<RowSource> open_band_reader(std::istream& in);

}  // namespace Lumo
