// The detector's arguments as the module checks them: arc length and
// threshold, refused with ValueError naming the range.
#pragma once

namespace segcorner {

// n must be 7 to 12: the arc lengths the segment test has.
void check_arc_length(long long n);

// The threshold as the library takes it. Beyond the range, centre +
// threshold or centre - threshold leaves the 32-bit range the library
// computes the bounds in.
int checked_threshold(long long threshold);

}  // namespace segcorner
