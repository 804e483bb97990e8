// How many pixels a file may decode to when its format can code any number
// of them in a few bytes (run-length data that ends the picture early, flat
// lossless images, deflate's rows of zeros). Such a file is refused before
// anything is allocated unless its size can stand for its pixels: a fixed
// allowance for files of up to 1 MiB, which covers ordinary images however
// well they compress, and past that as many pixels as a further byte can
// plausibly expand to. A caller's ReadLimits::allowance_scale multiplies both.
#pragma once

#include <cstdint>

namespace Lumo {

// Pixels a file of up to 1 MiB may have: 48 Mi, about 7000 x 7000.
constexpr std::uint64_t pixel_allowance = std::uint64_t(48) << 20;
constexpr std::uint64_t pixel_allowance_bytes = std::uint64_t(1) << 20;
constexpr std::uint64_t pixels_per_further_byte = 1024;

// Whether `amount` is within `allowance` for a file of up to 1 MiB plus
// `per_further_byte` for each byte of `file_bytes` past that, all times
// `scale`. Allowances and rates are below 2^32 and so is `scale`, so no
// product overflows; 0 allows nothing.
inline bool within_file_allowance(std::uint64_t amount, std::uint64_t file_bytes, std::uint64_t allowance,
                                  std::uint64_t per_further_byte, unsigned scale) {
    const std::uint64_t scaled = allowance * scale;
    if (amount <= scaled) return true;
    if (file_bytes <= pixel_allowance_bytes || scale == 0) return false;
    const std::uint64_t further = file_bytes - pixel_allowance_bytes;
    const std::uint64_t per_byte = per_further_byte * scale;
    const std::uint64_t beyond = amount - scaled;
    return further >= beyond / per_byte + (beyond % per_byte != 0 ? 1 : 0);
}

inline bool within_pixel_budget(std::uint64_t pixels, std::uint64_t file_bytes, unsigned scale = 1) {
    return within_file_allowance(pixels, file_bytes, pixel_allowance, pixels_per_further_byte, scale);
}

}  // namespace Lumo
