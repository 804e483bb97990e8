/*
 * Refuses arc lengths and thresholds outside their ranges with ValueError, testing them as long
 * long so that the threshold is narrowed to int only once it fits.
 */
#include "python/src/detector_arguments.h"

#include <pybind11/pybind11.h>

#include <climits>
#include <string>

namespace segcorner {

namespace {

// The brightest pixel, 255, plus 2147483392 is exactly INT_MAX.
constexpr long long threshold_limit = INT_MAX - 255LL;

}  // namespace

void check_arc_length(long long n) {
    if (n < 7 || n > 12) throw pybind11::value_error("n must be between 7 and 12, got " + std::to_string(n));
}

int checked_threshold(long long threshold) {
    if (threshold < -threshold_limit || threshold > threshold_limit)
        throw pybind11::value_error("threshold must be between " + std::to_string(-threshold_limit) + " and " +
                                    std::to_string(threshold_limit) + ", got " + std::to_string(threshold));
    return static_cast<int>(threshold);
}

}  // namespace segcorner
