// The output stream as the writing callback of a C library sees it. Nothing
// may unwind through the library, so an exception the stream throws is kept
// until the library has returned and then rethrown. A stream that fails
// without throwing keeps its failed state, which its owner reports with the
// cause (a full disk, a closed pipe); from then on nothing more is written,
// and the writers stop coding rows nobody will read.
#pragma once

#include <cstddef>
#include <exception>
#include <ostream>

namespace Lumo {

class ostream_sink {
public:
    explicit ostream_sink(std::ostream& out) : stream(&out) {}

    // Writes `count` bytes; false once the stream has failed or thrown.
    bool put(const void* data, std::size_t count) noexcept;
    bool failed() const { return stream_failed; }
    // Whether the stream threw an exception not yet rethrown.
    bool threw() const { return static_cast<bool>(kept); }
    // Rethrows, once, an exception the stream threw.
    void rethrow_kept();

private:
    std::ostream* stream;
    std::exception_ptr kept;
    bool stream_failed = false;
};

}  // namespace Lumo
