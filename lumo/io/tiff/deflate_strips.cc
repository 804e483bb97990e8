#include "lumo/io/tiff/deflate_strips.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "lumo/exceptions.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

namespace {

// zlib's fastest level: on one thread no slower than the LZW it replaced on
// marked photos, grey or colour. Level 3 makes grey ones 18 % smaller for
// half as much time again (docs/performance.md).
constexpr int deflate_level = 1;

}  // namespace

// One strip's rows and their deflated bytes, with the zlib state that codes
// them (kept from strip to strip: setting it up costs a quarter MB of
// zeroed memory).
struct DeflateStrips::Strip {
    std::uint32_t index = 0;
    std::vector<unsigned char> raw;
    std::size_t raw_size = 0;
    // Not zeroed: only the pages the coded bytes reach are touched.
    std::unique_ptr<unsigned char[]> coded;
    std::size_t coded_room = 0, coded_size = 0;
    z_stream stream{};
    bool stream_ready = false;
    bool done = false;  // under the owner's mutex
    int status = Z_OK;

    ~Strip() {
        if (stream_ready) deflateEnd(&stream);
    }

    // Runs as a task, which must not throw: a failure is kept in `status`.
    void code() noexcept {
        try {
            deflate_rows();
        } catch (const std::bad_alloc&) {
            status = Z_MEM_ERROR;
        }
    }

    void deflate_rows() {
        coded_size = 0;
        if (!stream_ready) {
            status = deflateInit(&stream, deflate_level);
            if (status != Z_OK) return;
            stream_ready = true;
        } else if ((status = deflateReset(&stream)) != Z_OK) {
            return;
        }
        const std::size_t bound = deflate_bound(raw_size);
        if (coded_room < bound) {
            coded.reset(new unsigned char[bound]);
            coded_room = bound;
        }
        // zlib counts in 32 bits: a strip of one very wide row goes in pieces.
        constexpr std::size_t piece = std::size_t(1) << 30;
        std::size_t in = 0;
        stream.next_in = raw.data();
        stream.avail_in = 0;
        stream.next_out = coded.get();
        stream.avail_out = 0;
        for (;;) {
            if (stream.avail_in == 0 && in < raw_size) {
                const std::size_t more = std::min(piece, raw_size - in);
                stream.avail_in = static_cast<uInt>(more);
                in += more;
            }
            if (stream.avail_out == 0) {
                const std::size_t room = std::min(piece, coded_room - coded_size);
                // Past the bound: never for a stream that ends within it.
                if (room == 0) {
                    status = Z_BUF_ERROR;
                    return;
                }
                stream.avail_out = static_cast<uInt>(room);
            }
            const uInt room = stream.avail_out;
            status = deflate(&stream, in == raw_size ? Z_FINISH : Z_NO_FLUSH);
            coded_size += room - stream.avail_out;
            if (status == Z_STREAM_END) {
                status = Z_OK;
                return;
            }
            if (status != Z_OK && status != Z_BUF_ERROR) return;
        }
    }

    // deflateBound's figure for stored blocks, in 64 bits: 5 bytes for each
    // 16 KB and the stream's head and tail.
    static std::size_t deflate_bound(std::size_t size) { return size + (size >> 12) + (size >> 14) + 64; }
};

DeflateStrips::DeflateStrips(std::size_t row_bytes, std::uint32_t rows_per_strip, Emit emit)
    : row_bytes(row_bytes), rows_per_strip(std::max<std::uint32_t>(1, rows_per_strip)), emit(std::move(emit)) {}

DeflateStrips::~DeflateStrips() {
    std::unique_lock<std::mutex> lock(mutex);
    waiting.clear();  // strips no helper has taken are dropped uncoded
    strip_coded.wait(lock, [this] { return helpers == 0; });
}

void DeflateStrips::use_tasks(TaskRunner& runner) {
    tasks = &runner;
    // The other threads help; enough strips out that every thread has one
    // and the next waits ready, few enough that they stay a few MB.
    const int threads = std::max(1, runner.concurrency());
    helper_limit = threads - 1;
    in_flight_limit = static_cast<std::size_t>(threads) + 2;
}

void DeflateStrips::add_rows(const unsigned char* rows, std::size_t count) {
    const std::size_t strip_bytes = row_bytes * rows_per_strip;
    while (count > 0) {
        if (!filling) {
            if (!spare.empty()) {
                filling = std::move(spare.back());
                spare.pop_back();
            } else {
                filling.reset(new Strip);
            }
            filling->raw.resize(strip_bytes);
            filling->raw_size = 0;
            filling->index = next_strip++;
        }
        const std::size_t room_rows = (strip_bytes - filling->raw_size) / std::max<std::size_t>(1, row_bytes);
        const std::size_t take = std::min(count, room_rows);
        if (take * row_bytes > 0) std::memcpy(filling->raw.data() + filling->raw_size, rows, take * row_bytes);
        filling->raw_size += take * row_bytes;
        rows += take * row_bytes;
        count -= take;
        if (filling->raw_size == strip_bytes) dispatch();
    }
}

void DeflateStrips::finish() {
    if (filling && filling->raw_size > 0) dispatch();
    emit_ready(0);
}

// Queues the filled strip for coding, starts another helper while fewer
// than the other threads work, then emits the strips that are coded and next
// in order, waiting (and coding) while too many are out.
void DeflateStrips::dispatch() {
    bool another_helper = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        filling->done = false;
        waiting.push_back(filling.get());
        coding.push_back(std::move(filling));
        another_helper = tasks != nullptr && helpers < helper_limit;
        if (another_helper) ++helpers;
    }
    if (another_helper) {
        try {
            tasks->run([this] { help(); });
        } catch (const std::system_error&) {
            // No thread to be had: the strips are coded on this one.
            std::lock_guard<std::mutex> lock(mutex);
            --helpers;
        }
    }
    emit_ready(in_flight_limit - 1);
}

// A helper's turn: waiting strips, oldest first, until none is left. Helpers
// are few and stay while there is work, so that the pool keeps its threads.
void DeflateStrips::help() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!waiting.empty()) {
        code_next(lock);
    }
    --helpers;
    strip_coded.notify_all();
}

// Codes the oldest waiting strip with the mutex let go meanwhile.
void DeflateStrips::code_next(std::unique_lock<std::mutex>& lock) {
    Strip* const strip = waiting.front();
    waiting.pop_front();
    lock.unlock();
    strip->code();
    lock.lock();
    strip->done = true;
    strip_coded.notify_all();
}

// Emits coded strips from the front until at most `keep_at_most` are out,
// and every further one already coded. While the front is not coded, this
// thread codes waiting strips itself, or waits for the helpers.
void DeflateStrips::emit_ready(std::size_t keep_at_most) {
    for (;;) {
        std::unique_ptr<Strip> strip;
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!coding.empty() && !coding.front()->done && coding.size() > keep_at_most) {
                if (!waiting.empty())
                    code_next(lock);
                else
                    strip_coded.wait(lock);
            }
            if (coding.empty() || !coding.front()->done) return;
            strip = std::move(coding.front());
            coding.pop_front();
        }
        if (strip->status != Z_OK)
            throw Exceptions::Image_IO::WriteError("TIFF: zlib could not deflate a strip (" +
                                                   std::string(zError(strip->status)) + ")");
        emit(strip->index, strip->coded.get(), strip->coded_size);
        spare.push_back(std::move(strip));
    }
}

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
