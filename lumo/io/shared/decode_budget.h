// How much work decoding JPEG data may take, for JPEG files and for JPEG
// data inside TIFF. Work is counted in nanoseconds of CPU on the reference
// machine (15 cores, shared), each kind at about the dearest rate
// build/jpeg_work_bench measured for it there under load (arithmetic-coded
// blocks under a clock excepted, see ArithmeticRate), and a file may
// take what its size buys: up to 1 MiB, a fixed budget that leaves a run room
// for detection and output within a second; past that, more for each further
// byte, so that large photos decode and a large file stays bounded by its size.
#pragma once

#include <cstdint>
#include <limits>

namespace Lumo {
namespace DecodeBudget {

constexpr std::uint64_t small_file_bytes = std::uint64_t(1) << 20;
constexpr std::uint64_t small_file_ns = 600 * 1000 * 1000;
constexpr std::uint64_t ns_per_further_byte = 250;

// Each pixel of the decoded image: what the reader's caller does with it
// (grey conversion, detection and the dearest marked output), and the
// decoder's output work for each component (inverse transform, upsampling,
// colour conversion). In picoseconds; measured 5.3 to 7.2 ns a pixel for grey
// files, 7.5 to 8.5 for colour and 10 to 12 for CMYK.
constexpr std::uint64_t pixel_ps = 4500;
constexpr std::uint64_t pixel_component_ps = 2500;
// Setting up a scan: its tables, statistics and buffers.
constexpr std::uint64_t scan_ns = 20 * 1000;

// Huffman decoding costs what its data can describe, `huffman_byte_ns` a
// byte (measured 6 to 7), plus a small amount for every block a scan visits;
// a refinement scan also looks at every coefficient of its band in every
// block, data or no data (47 to 58 ns a block for a band of 63). Arithmetic
// decoding can go on without data (the standard fills the end of a scan with
// zeros, which decode to whatever the statistics learnt so far make most
// likely), so a block visit may cost far more than its data shows: 3.2 to
// 5.5 us a sequential block of noise cut short (the dearer in larger
// images), 230 to 420 ns a refinement visit of 63 coefficients, against 46 ns
// a block of a flat image, output included. Headers cannot tell these apart,
// so sequential blocks are charged one of two rates (see ArithmeticRate).
constexpr std::uint64_t huffman_byte_ns = 10;
constexpr std::uint64_t huffman_visit_ns = 4;
constexpr std::uint64_t huffman_refinement_ps_per_coefficient = 900;
constexpr std::uint64_t arithmetic_byte_ns = 180;
constexpr std::uint64_t arithmetic_timed_ps_per_coefficient = 8000;
constexpr std::uint64_t arithmetic_worst_ps_per_coefficient = 80000;
constexpr std::uint64_t arithmetic_refinement_ps_per_coefficient = 6500;

// How sequential arithmetic-coded blocks are charged. `timed`: 0.5 us a
// block, ten times what a flat image costs (real images cost what their
// data says: the sample photos at quality 90 take 1.8 us a block, counted
// 2.6 with their data and output), for a decoder whose CPU time is also
// measured as it goes and that stops once that passes the budget (a flat
// 4000 x 4000 image fits a small file's budget, and data that costs more is
// stopped by the clock). `worst_case`: what made-up data may cost, for data
// that is decoded out of reach once started (JPEG inside TIFF); there a flat
// arithmetic-coded image of 2500 x 2500 fits a small file's budget, one of
// 4000 x 4000 does not.
enum class ArithmeticRate { timed, worst_case };

// The work a file of `bytes` bytes may take.
inline std::uint64_t allowed_ns(std::uint64_t bytes) {
    if (bytes <= small_file_bytes) return small_file_ns;
    const std::uint64_t further = bytes - small_file_bytes;
    if (further > std::numeric_limits<std::uint64_t>::max() / (2 * ns_per_further_byte))
        return std::numeric_limits<std::uint64_t>::max() / 2;
    return small_file_ns + further * ns_per_further_byte;
}

// The work of `pixels` decoded pixels of `components` components.
inline std::uint64_t pixel_work_ns(std::uint64_t pixels, int components) {
    return pixels * (pixel_ps + pixel_component_ps * static_cast<std::uint64_t>(components)) / 1000;
}

// The part of that work done by the reader's caller, after decoding: what a
// measured decoding time leaves out.
inline std::uint64_t caller_work_ns(std::uint64_t pixels) { return pixels * pixel_ps / 1000; }

// The work of `bytes` bytes of compressed data.
inline std::uint64_t data_ns(std::uint64_t bytes, bool arithmetic) {
    return bytes * (arithmetic ? arithmetic_byte_ns : huffman_byte_ns);
}

// The work of a scan, other than its data, for `blocks` block visits over a
// band of `coefficients` coefficients (1 for a DC scan, 64 for a sequential
// one); `refinement` for a progressive scan that refines earlier ones. Block
// counts come from 16-bit image sizes, so nothing here overflows.
inline std::uint64_t scan_work_ns(std::uint64_t blocks, int coefficients, bool refinement, bool arithmetic,
                                  ArithmeticRate rate) {
    const std::uint64_t sequential_ps = rate == ArithmeticRate::timed ? arithmetic_timed_ps_per_coefficient
                                                                      : arithmetic_worst_ps_per_coefficient;
    const std::uint64_t per_coefficient_ps =
        arithmetic ? (refinement ? arithmetic_refinement_ps_per_coefficient : sequential_ps)
                   : (refinement ? huffman_refinement_ps_per_coefficient : 0);
    const std::uint64_t per_block_ps =
        (arithmetic ? 0 : huffman_visit_ns * 1000) + per_coefficient_ps * static_cast<std::uint64_t>(coefficients);
    return scan_ns + blocks * per_block_ps / 1000;
}

}  // namespace DecodeBudget
}  // namespace Lumo
