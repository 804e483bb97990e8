// Rows of byte colours to grey, several pixels per step. Every level gives
// every pixel exactly floor((299 r + 587 g + 114 b) / 1000); the processor's
// best level is chosen at run time.
#pragma once

namespace Lumo {
namespace Internal {

// The ways a row can be converted, slowest first.
enum class GreyLevel { Scalar, Sse41, Avx2 };

// Whether this processor (and its operating system) can run `level`.
bool grey_level_available(GreyLevel level);

// The fastest level available here.
GreyLevel fastest_grey_level();

// Converts `count` pixels of `bytes_per_pixel` (3: red, green, blue; 4: the
// same and alpha, which is ignored) bytes each from `from` into `to`, at
// `level`, or at the scalar level when the processor lacks `level`. The two
// runs must not overlap. Lets tests and benchmarks pin each level.
void colour_row_to_grey(GreyLevel level, int bytes_per_pixel, const unsigned char* from, unsigned char* to,
                        unsigned long count);

}  // namespace Internal
}  // namespace Lumo
