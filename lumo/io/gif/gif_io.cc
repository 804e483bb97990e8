/*
 * Opens GIF input as a gif_in row reader; the overload without limits passes a default-constructed
 * ReadLimits.
 */
#include "lumo/io/gif/gif_io.h"

#include "lumo/io/gif/gif_reader.h"

namespace Lumo {
namespace GIF {

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    return std::make_unique<Internal::gif_in>(in, limits);
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

}  // namespace GIF
}  // namespace Lumo
