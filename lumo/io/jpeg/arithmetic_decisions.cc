#include "lumo/io/jpeg/arithmetic_decisions.h"

#include <cstdlib>

#include "lumo/io/shared/decode_budget.h"

namespace Lumo {
namespace JPEG {

namespace {

// The natural index of each zigzag position.
constexpr unsigned char natural_order[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

unsigned bit_width(unsigned value) { return value == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(value)); }

// A nonzero AC coefficient of magnitude `magnitude`, after the decision that
// found it nonzero: its sign, then its magnitude less one as a category (one
// decision per doubling and one to stop) and the bits below the category's.
std::uint64_t magnitude_decisions(unsigned magnitude) {
    return magnitude <= 1 ? 2 : 1 + 2 * bit_width(magnitude - 1);
}

// The AC coefficients of a first scan: an end-of-band decision before each
// run and after the last coefficient unless it ends the band, a zero
// decision for every position up to the last nonzero one, and the sign and
// magnitude of each nonzero one (stored shifted up by the scan's low bit).
std::uint64_t first_scan_decisions(const JCOEF* block, int first, int last, int low_bit) {
    std::uint64_t decisions = 0;
    int nonzero = 0, last_nonzero = first - 1;
    for (int k = first; k <= last; ++k) {
        const int value = block[natural_order[k]];
        if (value == 0) continue;
        ++nonzero;
        last_nonzero = k;
        const unsigned magnitude = static_cast<unsigned>(std::abs(value)) >> low_bit;
        decisions += magnitude_decisions(magnitude);
    }
    return decisions + static_cast<std::uint64_t>(nonzero + (last_nonzero < last ? 1 : 0)) +
           static_cast<std::uint64_t>(last_nonzero - first + 1);
}

// A refinement of AC coefficients: every position up to the last nonzero
// one takes a zero or correction decision, and each nonzero one at most an
// end-of-band decision, a new-coefficient decision and a sign besides; then
// the end of band.
std::uint64_t refinement_decisions(const JCOEF* block, int first, int last) {
    int nonzero = 0, last_nonzero = first - 1;
    for (int k = first; k <= last; ++k)
        if (block[natural_order[k]] != 0) {
            ++nonzero;
            last_nonzero = k;
        }
    return static_cast<std::uint64_t>(last_nonzero - first + 1) +
           static_cast<std::uint64_t>(nonzero) * (DecodeBudget::arithmetic_refinement_decisions - 1) + 1;
}

}  // namespace

std::uint64_t ac_decisions(const JCOEF* block, const scan_band& band) {
    const int first = band.first < 1 ? 1 : band.first, last = band.last > 63 ? 63 : band.last;
    if (last < first) return 0;
    // Most blocks of most scans have no AC coefficient: one end-of-band decision.
    unsigned any = 0;
    for (int i = 1; i < 64; ++i) any |= static_cast<unsigned short>(block[i]);
    if (any == 0) return 1;
    return band.high_bit != 0 ? refinement_decisions(block, first, last)
                              : first_scan_decisions(block, first, last, band.low_bit);
}

}  // namespace JPEG
}  // namespace Lumo
