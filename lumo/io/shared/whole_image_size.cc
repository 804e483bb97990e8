/*
 * Checks a picture's pixel count against what int can hold.
 */
#include "lumo/io/shared/whole_image_size.h"

#include <climits>

#include "lumo/exceptions.h"

namespace Lumo {

void require_whole_image_size(const std::string& format, int width, int height) {
    // Widened before multiplying: 50000 x 50000 is 2500000000, past INT_MAX, and would overflow in
    // int.
    if (static_cast<long long>(width) * height <= INT_MAX) return;
    throw Exceptions::Image_IO::UnsupportedImageType(
        format + " image of " + std::to_string(width) + " x " + std::to_string(height) +
        " pixels is too large to load whole (at most " + std::to_string(INT_MAX) + " pixels)");
}

}  // namespace Lumo
