// Products of the sizes a file's header declares, checked for overflow. A
// header may declare any numbers, and a product that wraps passes a check it
// should fail, so every reader multiplies header sizes through here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace Lumo {

// a * b, or false when that overflows 64 bits.
inline bool checked_multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

// The product of `factors`, or the largest value when it overflows 64 bits:
// a saturated size fails every bound it is compared with.
inline std::uint64_t saturated_product(std::initializer_list<std::uint64_t> factors) {
    std::uint64_t product = 1;
    for (const std::uint64_t factor : factors)
        if (!checked_multiply(product, factor, product)) return std::numeric_limits<std::uint64_t>::max();
    return product;
}

// The bytes of a raster of `width` x `height` pixels of `pixel_bytes` each.
// Throws UnsupportedImageType ("<format> image too large: ...") when they
// exceed what a file offset can address (2^63 - 1 bytes): no file holds such
// a picture and no size computed from it can be trusted.
std::uint64_t raster_bytes(const std::string& format, std::uint64_t width, std::uint64_t height,
                           std::uint64_t pixel_bytes);

}  // namespace Lumo
