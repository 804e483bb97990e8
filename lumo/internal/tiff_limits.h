// How much a TIFF file may make the reader allocate and decode. A header is
// a few bytes but can declare any size, so the work a file may cause is
// bounded by what its data could plausibly decode to: a fixed allowance that
// covers every ordinary image, plus a multiple of the file size generous
// enough for highly compressed real files (blank fax pages, flat synthetic
// images), but not for a tiny file that declares a huge image.
#pragma once

#include <cstdint>
#include <limits>

namespace Lumo {
namespace TIFF {
namespace Internal {

// Bytes any file may use, whatever its size: 64 MiB.
constexpr std::uint64_t tiff_work_allowance = std::uint64_t(64) << 20;
// Further bytes per byte of file.
constexpr std::uint64_t tiff_work_per_file_byte = 256;
// The RGBA raster holds a whole image at 4 bytes a pixel: 1 GiB at most.
constexpr std::uint64_t tiff_raster_byte_limit = std::uint64_t(1) << 30;

// Bytes of memory and of decoded data a file of `file_size` bytes may cause.
inline std::uint64_t tiff_work_budget(std::uint64_t file_size) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    if (file_size > (max - tiff_work_allowance) / tiff_work_per_file_byte) return max;
    return tiff_work_allowance + file_size * tiff_work_per_file_byte;
}

// a * b, or false when that overflows 64 bits.
inline bool checked_multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
