// The limits a reader applies to what one file may make it do. The defaults
// keep any file, however hostile, to about a second of work and a few
// hundred MB whatever it declares; a caller that trusts its files may raise
// them. They depend only on the file, never on the machine.
#pragma once

#include <cstdint>

namespace Lumo {

struct ReadLimits {
    // Scales every allowance a file's size buys it: the pixels that
    // run-length or deflate data may expand to and the decoding work of
    // JPEG data. 2 lets each file cost twice what it may by default.
    unsigned allowance_scale = 1;
    // Bytes a reader may hold of an input it cannot read in order (a TIFF
    // from a pipe, which is read into memory first; an interlaced PNG from a
    // pipe, decoded whole).
    std::uint64_t held_input_bytes = std::uint64_t(1) << 30;
};

}  // namespace Lumo
