// How much work decoding JPEG data may take, for JPEG files and for JPEG
// data inside TIFF. Work is counted in nanoseconds of CPU as the dearest data
// of each kind costs (build/jpeg_work_bench measures each rate against the
// data that makes it dearest; docs/performance.md has the figures), from
// what the file holds and what it decodes to, never from a clock. A file may
// take what its size buys: up to 1 MiB, a fixed budget that leaves a run room
// for detection and output within a second; past that, more for each further
// byte, so that large photos decode and a large file stays bounded by its
// size. A caller that trusts its files may scale the budget.
#pragma once

#include <algorithm>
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
// colour conversion). In picoseconds.
constexpr std::uint64_t pixel_ps = 7000;
constexpr std::uint64_t pixel_component_ps = 3000;
// Setting up a scan: its tables, statistics and buffers.
constexpr std::uint64_t scan_ns = 20 * 1000;

// Huffman decoding costs what its data can describe: a byte holds at most
// four coefficients of the shortest codes, and a block visit costs a little
// more, data or no data; a refinement scan also looks at every coefficient
// of its band in every block. Once its data runs out, libjpeg's Huffman
// decoder leaves the rest of the segment's blocks empty.
constexpr std::uint64_t huffman_byte_ns = 40;
constexpr std::uint64_t huffman_visit_ns = 12;
constexpr std::uint64_t huffman_refinement_ps_per_coefficient = 900;

// Arithmetic decoding costs what its binary decisions cost, and its data
// does not bound them: a decision the statistics find likely takes a small
// part of a bit, and once the data of a scan runs out the decoder goes on
// with zeros, which the statistics learnt so far may turn into any
// coefficients. So the JPEG reader counts the decisions of every block from
// the coefficients it decoded to (lumo/io/jpeg/arithmetic_decisions.h), and a
// count made from headers alone takes the most a block can need. The
// decisions per coefficient follow the standard's decoding procedures: a DC
// difference takes at most 32 (zero, sign, 15 for its magnitude category and
// 14 for its bits), an AC coefficient of a first scan at most 33 (end of
// band, zero, sign, category and bits), one of a refinement scan at most 4.
// Each decision costs `arithmetic_decision_ps`, each byte of data (eight
// renormalisation shifts and a fetch) `arithmetic_byte_ns`, each block visit
// `arithmetic_visit_ns`, and a refinement visit also looks at every
// coefficient of the block for the end of the earlier bands, decisions or
// none.
constexpr std::uint64_t arithmetic_dc_decisions = 32;
constexpr std::uint64_t arithmetic_ac_decisions = 33;
constexpr std::uint64_t arithmetic_refinement_decisions = 4;
// A coder that meets a bad code (a run of zeros past the band, a category
// too large) stops there for the rest of the restart interval; what it tried
// is not in the coefficients, so each interval may cost this many more.
constexpr std::uint64_t arithmetic_bad_code_decisions = 2 * 64 + 16;
constexpr std::uint64_t arithmetic_decision_ps = 10000;
constexpr std::uint64_t arithmetic_byte_ns = 80;
constexpr std::uint64_t arithmetic_visit_ns = 20;
constexpr std::uint64_t arithmetic_refinement_ps_per_coefficient = 1500;

// The work a file of `bytes` bytes may take, `scale` times the default.
inline std::uint64_t allowed_ns(std::uint64_t bytes, unsigned scale = 1) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / 4;
    std::uint64_t allowed = small_file_ns;
    if (bytes > small_file_bytes) {
        const std::uint64_t further = bytes - small_file_bytes;
        allowed = further > (most - small_file_ns) / ns_per_further_byte ? most
                                                                         : small_file_ns + further * ns_per_further_byte;
    }
    return scale > 1 && allowed > most / scale ? most : allowed * std::max(scale, 1u);
}

// The work of `pixels` decoded pixels of `components` components.
inline std::uint64_t pixel_work_ns(std::uint64_t pixels, int components) {
    return pixels * (pixel_ps + pixel_component_ps * static_cast<std::uint64_t>(components)) / 1000;
}

// The work of `bytes` bytes of compressed data.
inline std::uint64_t data_ns(std::uint64_t bytes, bool arithmetic) {
    return bytes * (arithmetic ? arithmetic_byte_ns : huffman_byte_ns);
}

// The work of `decisions` arithmetic decisions.
inline std::uint64_t decision_ns(std::uint64_t decisions) { return decisions * arithmetic_decision_ps / 1000; }

// The decisions that every block of a scan takes whatever it holds, known
// from the scan's header: a DC difference, at the most it can take, or the
// bit of a DC refinement.
inline std::uint64_t dc_block_decisions(int first, bool refinement) {
    return first != 0 ? 0 : refinement ? 1 : arithmetic_dc_decisions;
}

// The work of a scan other than its data and the decisions of its AC
// coefficients, for `blocks` block visits over the band `first` to `last`
// (zigzag indices: 0 to 0 for a DC scan, 0 to 63 for a sequential one);
// `refinement` for a progressive scan that refines earlier ones. Block
// counts come from 16-bit image sizes, so nothing here overflows.
inline std::uint64_t scan_work_ns(std::uint64_t blocks, int first, int last, bool refinement, bool arithmetic) {
    const std::uint64_t coefficients = static_cast<std::uint64_t>(std::max(1, last - first + 1));
    const std::uint64_t refinement_ps =
        refinement ? (arithmetic ? arithmetic_refinement_ps_per_coefficient : huffman_refinement_ps_per_coefficient) *
                         coefficients
                   : 0;
    const std::uint64_t visit_ns = arithmetic ? arithmetic_visit_ns : huffman_visit_ns;
    const std::uint64_t dc_ns = arithmetic ? decision_ns(blocks * dc_block_decisions(first, refinement)) : 0;
    return scan_ns + blocks * (visit_ns * 1000 + refinement_ps) / 1000 + dc_ns;
}

// The most decisions the AC coefficients of a block can take in a scan of
// the band `first` to `last`, for counts made from headers alone.
inline std::uint64_t most_ac_decisions(int first, int last, bool refinement) {
    const int ac_first = std::max(first, 1);
    if (last < ac_first) return 0;
    const std::uint64_t ac = static_cast<std::uint64_t>(last - ac_first + 1);
    return ac * (refinement ? arithmetic_refinement_decisions : arithmetic_ac_decisions) + 1;
}

}  // namespace DecodeBudget
}  // namespace Lumo
