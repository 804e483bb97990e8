#include "lumo/io/jpeg/arithmetic_decisions.h"

#include <algorithm>
#include <cstdlib>

#include "lumo/io/shared/decode_budget.h"

namespace Lumo {
namespace JPEG {

namespace {

// The zigzag position of each natural index.
constexpr unsigned char zigzag_position[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

// The natural index of each zigzag position.
constexpr unsigned char natural_order[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Without a branch: the loops below run over data no branch predictor learns.
unsigned bit_width(unsigned value) {
    return 32 - static_cast<unsigned>(__builtin_clz(value | 1)) - static_cast<unsigned>(value == 0);
}

// The last zigzag position of a nonzero AC coefficient, 0 if none: one pass
// in the block's own order, which the compiler turns into vector code.
int last_nonzero_position(const JCOEF* block) {
    int last = 0;
    for (int i = 1; i < 64; ++i) last = std::max(last, block[i] != 0 ? static_cast<int>(zigzag_position[i]) : 0);
    return last;
}

// The decisions of a nonzero coefficient of magnitude `magnitude` (shifted
// down by the scan's low bit) after the one that found it nonzero: its sign,
// then its magnitude less one as a category (one decision a doubling and one
// to stop) and the bits below the category's.
std::uint64_t magnitude_decisions(unsigned magnitude) {
    return 1 + 2 * bit_width(magnitude - 1) + static_cast<unsigned>(magnitude <= 1);
}

}  // namespace

std::uint64_t ac_decisions(const JCOEF* block, const scan_band& band) {
    const int first = band.first < 1 ? 1 : band.first, last = band.last > 63 ? 63 : band.last;
    if (last < first) return 0;
    // Up to the last nonzero coefficient of the band; most blocks of most
    // scans have none there.
    const int end = std::min(last, last_nonzero_position(block));
    int nonzero = 0, last_nonzero = first - 1;
    std::uint64_t magnitudes = 0;
    for (int k = first; k <= end; ++k) {
        const int value = block[natural_order[k]];
        const bool counted = value != 0;
        nonzero += counted;
        last_nonzero = counted ? k : last_nonzero;
        const std::uint64_t decisions = magnitude_decisions(static_cast<unsigned>(std::abs(value)) >> band.low_bit);
        magnitudes += counted ? decisions : 0;
    }
    const std::uint64_t positions = static_cast<std::uint64_t>(last_nonzero - first + 1);
    // A refinement: every position up to the last nonzero one takes a zero
    // or correction decision, each nonzero one at most an end-of-band, a
    // new-coefficient decision and a sign besides; then the end of band.
    if (band.high_bit != 0)
        return positions + static_cast<std::uint64_t>(nonzero) * (DecodeBudget::arithmetic_refinement_decisions - 1) + 1;
    // A first scan: an end-of-band decision before each run and after the
    // last coefficient unless it ends the band, a zero decision for every
    // position up to the last nonzero one, and each one's sign and magnitude.
    return static_cast<std::uint64_t>(nonzero + (last_nonzero < last ? 1 : 0)) + positions + magnitudes;
}

}  // namespace JPEG
}  // namespace Lumo
