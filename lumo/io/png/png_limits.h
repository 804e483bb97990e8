// How much a PNG file may make the reader do. Deflate codes a row of zeros
// in a few bits, so a file of some kilobytes can declare a valid picture of
// a gigapixel. The picture's work, its pixels and a cost for each row, is
// held to what the file's size buys (pixel_budget.h, as for TIFF and BMP):
// for a file of up to 1 MiB, what the streaming road turns into any output
// within about a second; past that, as much as deflate can expand the
// further bytes to. A file is refused from its header; a pipe, whose size
// is not known, as soon as the rows decoded pass what the bytes read so far
// allow (up to 1 MiB the two are alike; past it a file whose first rows are
// cheaper in bytes than its last may be read where the same pipe is not).
// An interlaced picture is decoded whole before its first row is handed
// out, so its bytes (for a pipe, the bytes of it written so far) are held
// to a tighter allowance, and a pipe's whole picture to
// ReadLimits::held_input_bytes.
#pragma once

#include <cstdint>

#include "lumo/io/shared/pixel_budget.h"

namespace Lumo {
namespace PNG {
namespace Internal {

// Work is counted in grey pixels of 8 bits. A pixel of more bytes costs
// more: inflating, unfiltering and converting each byte, so a pixel of `b`
// bytes counts (b + 1) / 2 (an RGBA pixel of 16-bit samples 4.5). A row
// costs about as much as this many pixels: a filter, an inflate call and the
// pipeline's work for each row.
constexpr std::uint64_t row_cost = 32;

// Bytes of a picture decoded whole: 64 MiB for a file of up to 1 MiB, then
// as many as deflate expands a further byte to, never more than 1 GiB (both
// times the caller's allowance scale).
constexpr std::uint64_t whole_picture_allowance = std::uint64_t(64) << 20;
constexpr std::uint64_t whole_picture_bytes_per_further_byte = 1024;
constexpr std::uint64_t whole_picture_byte_limit = std::uint64_t(1) << 30;

// The work of decoding `rows` rows of `pixels` pixels in all, of
// `pixel_bytes` bytes each as decoded or as handed out, whichever is more.
// Sides below 2^31 and at most 8 bytes a pixel: nothing overflows.
inline std::uint64_t decoding_work(std::uint64_t pixels, std::uint64_t pixel_bytes, std::uint64_t rows) {
    return (pixels * (pixel_bytes + 1) + 1) / 2 + row_cost * rows;
}

// The columns and rows of pass `pass` (0 to 6) of an interlaced picture of
// `width` x `height` pixels; 0 for a pass with none.
struct pass_size {
    std::uint64_t columns, rows;
};
inline pass_size interlaced_pass(std::uint32_t width, std::uint32_t height, int pass) {
    static const std::uint32_t first_x[] = {0, 4, 0, 2, 0, 1, 0}, step_x[] = {8, 8, 4, 4, 2, 2, 1};
    static const std::uint32_t first_y[] = {0, 0, 4, 0, 2, 0, 1}, step_y[] = {8, 8, 8, 4, 4, 2, 2};
    if (pass < 0 || pass > 6 || width <= first_x[pass] || height <= first_y[pass]) return {0, 0};
    return {(static_cast<std::uint64_t>(width) - first_x[pass] + step_x[pass] - 1) / step_x[pass],
            (static_cast<std::uint64_t>(height) - first_y[pass] + step_y[pass] - 1) / step_y[pass]};
}

// The work of all seven passes: every pixel once, and each pass's rows.
inline std::uint64_t interlaced_work(std::uint32_t width, std::uint32_t height, std::uint64_t pixel_bytes) {
    std::uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass) rows += interlaced_pass(width, height, pass).rows;
    return decoding_work(static_cast<std::uint64_t>(width) * height, pixel_bytes, rows);
}

inline bool within_work_budget(std::uint64_t work, std::uint64_t file_bytes, unsigned scale) {
    return within_pixel_budget(work, file_bytes, scale);
}

inline bool within_whole_picture_budget(std::uint64_t bytes, std::uint64_t file_bytes, unsigned scale) {
    return bytes <= whole_picture_byte_limit * scale &&
           within_file_allowance(bytes, file_bytes, whole_picture_allowance, whole_picture_bytes_per_further_byte,
                                 scale);
}

}  // namespace Internal
}  // namespace PNG
}  // namespace Lumo
