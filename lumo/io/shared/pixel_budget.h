// How many pixels a file may decode to when its format can code any number
// of them in a few bytes (run-length data that ends the picture early, flat
// lossless images). Such a file is refused before anything is allocated
// unless its size can stand for its pixels: a fixed allowance for files of
// up to 1 MiB, which covers ordinary images however well they compress, and
// past that as many pixels as a further byte can plausibly expand to.
#pragma once

#include <cstdint>

namespace Lumo {

// Pixels a file of up to 1 MiB may have: 48 Mi, about 7000 x 7000.
constexpr std::uint64_t pixel_allowance = std::uint64_t(48) << 20;
constexpr std::uint64_t pixel_allowance_bytes = std::uint64_t(1) << 20;
constexpr std::uint64_t pixels_per_further_byte = 1024;

inline bool within_pixel_budget(std::uint64_t pixels, std::uint64_t file_bytes) {
    if (pixels <= pixel_allowance) return true;
    if (file_bytes <= pixel_allowance_bytes) return false;
    // Images have at most INT_MAX pixels, so the product cannot overflow for
    // any file that fits the test.
    const std::uint64_t further = file_bytes - pixel_allowance_bytes;
    return further >= (pixels - pixel_allowance + pixels_per_further_byte - 1) / pixels_per_further_byte;
}

}  // namespace Lumo
