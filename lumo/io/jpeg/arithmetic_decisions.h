// The binary decisions an arithmetic decoder took for the AC coefficients of
// one block, found from the block's coefficients once it is decoded: arithmetic decoding costs
// what its decisions cost, and its data does not bound them (see
// lumo/io/shared/decode_budget.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace Lumo {
namespace JPEG {

// A scan's band of coefficients, zigzag indices `first` to `last`, and its
// successive approximation bits (Ss, Se, Ah and Al of its header).
struct scan_band {
    int first;
    int last;
    int high_bit;
    int low_bit;
};

// At least the decisions that decoding the AC coefficients of `block`
// (natural order, as libjpeg stores it) in a scan of `band` took: exact for
// a first scan, the most a refinement of those coefficients can take. The DC
// coefficient's are known from the header (DecodeBudget::dc_block_decisions),
// and a bad code costs more than the coefficients show
// (DecodeBudget::arithmetic_bad_code_decisions).
std::uint64_t ac_decisions(const JCOEF* block, const scan_band& band);

}  // namespace JPEG
}  // namespace Lumo
