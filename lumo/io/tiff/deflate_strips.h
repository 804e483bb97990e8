// A TIFF's rows gathered into strips and each strip deflated (zlib's
// format, TIFF's Adobe Deflate) on the tasks it is given, or on the calling
// thread without them; the coded strips come back in order, whatever the
// number of threads, and are the same bytes for every number.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "lumo/task_runner.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

class DeflateStrips {
public:
    // Called in strip order, on the thread that added rows or finished.
    using Emit = std::function<void(std::uint32_t strip, const unsigned char* data, std::size_t size)>;

    DeflateStrips(std::size_t row_bytes, std::uint32_t rows_per_strip, Emit emit);
    DeflateStrips(const DeflateStrips&) = delete;
    DeflateStrips& operator=(const DeflateStrips&) = delete;
    // Waits for the strips being coded; codes and emits nothing more.
    ~DeflateStrips();

    void use_tasks(TaskRunner& tasks);
    // `count` rows of row_bytes each, contiguous.
    void add_rows(const unsigned char* rows, std::size_t count);
    // Codes the last, short strip and emits every strip left.
    void finish();

    struct Strip;

private:
    void dispatch();
    void help();
    void code_next(std::unique_lock<std::mutex>& lock);
    void emit_ready(std::size_t keep_at_most);

    const std::size_t row_bytes;
    const std::uint32_t rows_per_strip;
    const Emit emit;
    TaskRunner* tasks = nullptr;
    int helper_limit = 0;  // tasks that code strips at once
    std::size_t in_flight_limit = 1;
    std::unique_ptr<Strip> filling;            // the strip taking rows
    std::deque<std::unique_ptr<Strip>> coding;  // strips queued or coded, not yet emitted, in strip order
    std::vector<std::unique_ptr<Strip>> spare;  // coded and emitted, kept for their buffers
    std::uint32_t next_strip = 0;

    // Under the mutex: the strips of `coding` no thread has taken yet,
    // oldest first, the helpers at work and each strip's `done`.
    std::mutex mutex;
    std::deque<Strip*> waiting;
    int helpers = 0;
    std::condition_variable strip_coded;
};

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
