// A reader of an image file by its name: a raw 8-bit PGM is read straight
// into the caller's rows (raw_pgm_file.h), any other file through the format
// table from the file's stream.
#pragma once

#include <memory>
#include <string>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {

// Throws OpenError for a file that cannot be opened or is a directory, and
// the format table's errors for one that is not an image it reads.
std::unique_ptr<RowSource> open_image_file(const std::string& path, const ReadLimits& limits = ReadLimits());

}  // namespace Lumo
