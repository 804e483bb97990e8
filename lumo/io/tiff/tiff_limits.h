// How much work a TIFF file may make the reader do. A header is a few bytes
// but can declare any size, so the work is bounded by the file's size: a
// fixed allowance for files of up to 1 MiB, which covers ordinary images
// however well they compress (blank fax pages, flat synthetic images) and
// keeps any such file under a second and a few hundred MB; past 1 MiB, about
// as many pixels as the further bytes can expand to with deflate. A tiny file
// that declares a huge image is refused before anything is allocated. A
// caller's ReadLimits::allowance_scale multiplies the allowances.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "lumo/io/shared/checked_size.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

// Pixels a file of up to 1 MiB may have: 48 Mi, about 7000 x 7000.
constexpr std::uint64_t tiff_pixel_allowance = std::uint64_t(48) << 20;
constexpr std::uint64_t tiff_allowance_file_size = std::uint64_t(1) << 20;
// Further pixels for each byte past that: deflate expands a byte at most about 1032 times.
constexpr std::uint64_t tiff_pixels_per_file_byte = 1024;
// A row costs about as much as this many pixels (one decoder call a row),
// and a strip or tile this many (a decoder set-up for each).
constexpr std::uint64_t tiff_row_cost = 32;
constexpr std::uint64_t tiff_chunk_cost = 512;
// A JPEG strip may hold up to 100 progressive scans (libtiff's limit), each a
// pass over all of it, so a JPEG-compressed pixel costs as much as three.
constexpr std::uint64_t tiff_jpeg_pixel_cost = 3;
// Bytes of decoded strip or tile data allowed for each allowed pixel.
constexpr std::uint64_t tiff_decoded_bytes_per_pixel = 2;
// The RGBA raster holds a whole image at 4 bytes a pixel: 1 GiB at most.
constexpr std::uint64_t tiff_raster_byte_limit = std::uint64_t(1) << 30;

// Pixel work (pixels plus the costs of rows and chunks) allowed for a file of
// `file_size` bytes, times a caller's allowance scale (ReadLimits); the
// largest value stands for no bound.
inline std::uint64_t tiff_pixel_budget(std::uint64_t file_size, unsigned scale = 1) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t budget = tiff_pixel_allowance;
    if (file_size > tiff_allowance_file_size) {
        const std::uint64_t further = file_size - tiff_allowance_file_size;
        if (further > max / (tiff_pixels_per_file_byte * tiff_decoded_bytes_per_pixel * 2)) return max;
        budget += further * tiff_pixels_per_file_byte;
    }
    if (scale > 1 && budget > max / (scale * tiff_decoded_bytes_per_pixel * 2)) return max;
    return budget * scale;
}

// Decoded bytes allowed for a file of `file_size` bytes.
inline std::uint64_t tiff_decoded_budget(std::uint64_t file_size, unsigned scale = 1) {
    const std::uint64_t pixels = tiff_pixel_budget(file_size, scale);
    return pixels == std::numeric_limits<std::uint64_t>::max() ? pixels : pixels * tiff_decoded_bytes_per_pixel;
}

// The largest single allocation libtiff may make for a file of `file_size`
// bytes: twice the decoded data allowed, room for the margins some codecs add
// to their strip buffers.
inline std::int64_t tiff_allocation_limit(std::uint64_t file_size, unsigned scale = 1) {
    const std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(tiff_decoded_budget(file_size, scale), max / 2) * 2);
}

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
