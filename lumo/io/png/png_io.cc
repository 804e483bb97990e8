/*
 * Opens PNG readers; construction reads the header, and later rows come from the same stream,
 * which must outlive the reader.
 */
#include "lumo/io/png/png_io.h"

#include "lumo/io/png/png_reader.h"

namespace Lumo {
namespace PNG {

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    return std::unique_ptr<RowSource>(new Internal::png_in(in, limits));
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

}  // namespace PNG
}  // namespace Lumo
