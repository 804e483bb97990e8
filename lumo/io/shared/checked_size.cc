/*
 * Turns the dimensions of a raster into its byte count, or into an exception whose text names the
 * format and the sizes.
 */
#include "lumo/io/shared/checked_size.h"

#include "lumo/exceptions.h"

namespace Lumo {

std::uint64_t raster_bytes(const std::string& format, std::uint64_t width, std::uint64_t height,
                           std::uint64_t pixel_bytes) {
    const std::uint64_t bytes = saturated_product({width, height, pixel_bytes});
    // A product that overflowed arrives as 2^64 - 1, above this bound, so one comparison catches
    // both cases.
    if (bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return bytes;
    throw Exceptions::Image_IO::UnsupportedImageType(format + " image too large: " + std::to_string(width) + " x " +
                                                     std::to_string(height) + " pixels of " +
                                                     std::to_string(pixel_bytes) + " bytes");
}

}  // namespace Lumo
