/*
 * Turns both kinds of stream failure into a false return and hands a caught exception back on
 * request.
 */
#include "lumo/io/shared/ostream_sink.h"

namespace Lumo {

bool ostream_sink::put(const void* data, std::size_t count) noexcept {
    if (stream_failed) return false;
    try {
        if (count > 0) stream->write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
        stream_failed = stream->fail();
    } catch (...) {
        kept = std::current_exception();
        stream_failed = true;
    }
    return !stream_failed;
}

void ostream_sink::rethrow_kept() {
    if (!kept) return;
    std::exception_ptr error = kept;
    // Cleared before the throw, so that a second call returns quietly.
    kept = nullptr;
    std::rethrow_exception(error);
}

}  // namespace Lumo
