#include "lumo/pipeline/band_pipeline.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "lumo/exceptions.h"
#include "lumo/grey_rows.h"
#include "lumo/pipeline/mapped_pgm.h"
#include "lumo/pipeline/worker_pool.h"

namespace Lumo {

namespace {

// The processors this process may run on.
int available_processors() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

constexpr std::size_t default_memory = std::size_t(16) << 20;
constexpr long long largest_band = 4096;
// Bands small enough that every worker gets several of a mid-sized image,
// but not so small that the rows around each band cost more than the band.
constexpr long long smallest_shared_band = 16;
constexpr long long bands_per_worker = 4;

// A band's buffers, reused for band after band. The source rows held are
// [top, bottom): the band's own rows and the rows its corners depend on.
struct Slot {
    enum class State { Free, Filling, Queued, Done };
    State state = State::Free;
    long long index = -1;
    int first = 0, end = 0, top = 0, bottom = 0;
    std::unique_ptr<unsigned char[]> raw, grey;
    long long raw_rows = 0, grey_rows = 0;  // rows allocated
    const unsigned char* held = nullptr;    // source row `top`: in `raw`, or in a mapped file
    std::vector<ImageRef> corners;
    std::vector<int> scores;
    std::size_t own_begin = 0, own_end = 0;
    ByteBuffer out;
};

// Room for `rows` rows, keeping the first `keep`.
void ensure_rows(std::unique_ptr<unsigned char[]>& buffer, long long& allocated, long long rows, std::size_t row_bytes,
                 long long keep = 0) {
    if (rows <= allocated) return;
    std::unique_ptr<unsigned char[]> larger(new unsigned char[static_cast<std::size_t>(rows) * row_bytes]);
    if (keep > 0) std::memcpy(larger.get(), buffer.get(), static_cast<std::size_t>(keep) * row_bytes);
    buffer.swap(larger);
    allocated = rows;
}

class Pipeline {
public:
    Pipeline(RowSource& source, BandSink& sink, const PipelineSettings& settings);
    void run();

private:
    long long choose_band_rows(long long slot_memory, long long in_bytes, long long out_bytes) const;
    void decode();
    Slot* acquire(const Slot* previous);
    void fill(Slot& slot, const Slot* previous, long long index);
    void submit(Slot& slot);
    void drain();
    void process(Slot& slot, WindowScratch& scratch);
    void complete(Slot& slot);
    void fail(std::exception_ptr error);
    Band band_of(const Slot& slot) const;

    RowSource& source;
    BandSink& sink;
    const DetectorSettings detector;
    const GreyRows grey_rows;
    MappedPgm* const mapped;  // rows read in place, when the source is a mapped file
    const int width, height;
    const int margin, halo;  // rows of corners, and of source rows, beyond a band
    int workers = 0;
    long long band_rows = 1, band_count = 0;
    std::vector<Slot> slots;

    std::mutex mutex;
    std::condition_variable slot_freed;
    std::deque<Slot*> queue;
    int draining = 0;  // workers taking bands off the queue
    bool failed = false;
    std::exception_ptr failure;
    long long next_delivery = 0;
    bool delivering = false;
    WindowScratch own_scratch;  // the calling thread's, when it works on bands
    // Last, so that it is destroyed first: it waits for the workers, which
    // use the rest.
    WorkerTeam team;
};

Pipeline::Pipeline(RowSource& row_source, BandSink& band_sink, const PipelineSettings& settings)
    : source(row_source),
      sink(band_sink),
      detector(settings.detector),
      grey_rows(row_source),
      mapped(dynamic_cast<MappedPgm*>(&row_source)),
      width(row_source.x_size()),
      height(row_source.y_size()),
      margin(std::max(0, band_sink.corner_margin())),
      halo(margin + window_context_rows(settings.detector.nonmax)) {
    if (width < 0 || height < 0) throw Exceptions::Image_IO::InternalLibraryError("Lumo", "negative image size");
    // More threads than processors only take turns; far more would only
    // cost memory.
    const int processors = available_processors();
    const int threads = settings.threads > 0 ? std::min(settings.threads, 8 * processors) : processors;
    workers = threads - 1;
    // One band being read, one per worker, and one done but waiting for an
    // earlier band to be delivered.
    const std::size_t slot_count = workers > 0 ? static_cast<std::size_t>(workers) + 2 : 2;
    const std::size_t memory = settings.memory > 0 ? settings.memory : default_memory;
    // Bytes a band row costs: the source rows (and their grey copy) with
    // the rows around the band, the output of the band's own rows.
    const long long in_bytes = static_cast<long long>(grey_rows.row_bytes() + (grey_rows.already_grey() ? 0 : width));
    const long long out_bytes = static_cast<long long>(width) * static_cast<long long>(sink.output_bytes_per_pixel());
    if (settings.band_rows > 0)
        band_rows = settings.band_rows;
    else
        band_rows = choose_band_rows(static_cast<long long>(memory / slot_count), in_bytes, out_bytes);
    band_count = (height + band_rows - 1) / band_rows;
    // A single band is done best on the calling thread; more workers than
    // bands would only wait.
    workers = band_count > 1 ? static_cast<int>(std::min<long long>(workers, band_count)) : 0;
    // A mapped source's slots hold no rows of their own, so where the memory
    // allows it (the mapped rows of a band in flight stay resident too) it
    // gets a slot for every band a worker may have: bands are delivered in
    // order, and with one slot a worker a band that takes long would hold
    // up the others.
    long long slots_wanted = workers + 2;
    if (mapped != nullptr) {
        const long long band_bytes = std::max(1LL, (band_rows + 2 * halo) * in_bytes + band_rows * out_bytes);
        slots_wanted = std::clamp(static_cast<long long>(memory) / band_bytes, slots_wanted,
                                  std::max(slots_wanted, workers * bands_per_worker + 2));
    }
    slots.resize(workers > 0 ? static_cast<std::size_t>(std::min(band_count, slots_wanted)) : 2);
}

// As many rows as a slot's share of the memory holds, but enough that the
// rows around a band stay a small part of its work unless that would take
// more than two and a half shares; at most largest_band, and with several
// workers few enough that each gets several bands.
long long Pipeline::choose_band_rows(long long slot_memory, long long in_bytes, long long out_bytes) const {
    const auto slot_bytes = [&](long long rows) { return (rows + 2 * halo) * in_bytes + rows * out_bytes; };
    long long rows = (slot_memory - 2 * halo * in_bytes) / std::max<long long>(1, in_bytes + out_bytes);
    const long long enough = 3LL * halo;
    if (rows < enough && 2 * slot_bytes(enough) <= 5 * slot_memory) rows = enough;
    rows = std::clamp<long long>(rows, 1, largest_band);
    if (workers > 0) {
        const long long shared = (height + workers * bands_per_worker - 1) / (workers * bands_per_worker);
        rows = std::min(rows, std::max(shared, smallest_shared_band));
    }
    return std::max<long long>(rows, 1);
}

void Pipeline::run() {
    try {
        decode();
    } catch (...) {
        fail(std::current_exception());
    }
    team.wait();
    if (failure) std::rethrow_exception(failure);
    if (next_delivery != band_count) throw Exceptions::Image_IO::InternalLibraryError("Lumo", "bands left undelivered");
    sink.finish();
}

void Pipeline::decode() {
    Slot* previous = nullptr;
    for (long long index = 0; index < band_count; ++index) {
        Slot* slot = acquire(previous);
        if (slot == nullptr) return;
        fill(*slot, previous, index);
        submit(*slot);
        previous = slot;
    }
}

// A free slot other than `previous`, whose rows the next band copies; null
// once the run has failed. While `previous` is undelivered, every earlier
// band's slot comes free in its turn, so there is always one to wait for.
// A mapped source needs no decoding, so the calling thread works on queued
// bands while it waits.
Slot* Pipeline::acquire(const Slot* previous) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (failed) return nullptr;
        for (Slot& slot : slots)
            if (slot.state == Slot::State::Free && &slot != previous) {
                slot.state = Slot::State::Filling;
                return &slot;
            }
        if (mapped != nullptr && !queue.empty()) {
            Slot* const band = queue.front();
            queue.pop_front();
            lock.unlock();
            process(*band, own_scratch);
            complete(*band);
            lock.lock();
            continue;
        }
        slot_freed.wait(lock);
    }
}

void Pipeline::fill(Slot& slot, const Slot* previous, long long index) {
    const long long first = index * band_rows;
    const long long end = std::min<long long>(height, first + band_rows);
    slot.index = index;
    slot.first = static_cast<int>(first);
    slot.end = static_cast<int>(end);
    slot.top = static_cast<int>(std::max<long long>(0, first - halo));
    slot.bottom = static_cast<int>(std::min<long long>(height, end + halo));
    const std::size_t row_bytes = grey_rows.row_bytes();
    if (mapped != nullptr) {
        slot.held = mapped->rows() + static_cast<std::size_t>(slot.top) * row_bytes;
        return;
    }
    const long long needed = slot.bottom - slot.top;

    // The rows this band shares with the one before come from its buffer.
    long long have = 0;
    if (previous != nullptr && previous->bottom > slot.top) {
        have = previous->bottom - slot.top;
        ensure_rows(slot.raw, slot.raw_rows, std::max(have, std::min(needed, previous->raw_rows)), row_bytes);
        std::memcpy(slot.raw.get(),
                    previous->raw.get() + static_cast<std::size_t>(slot.top - previous->top) * row_bytes,
                    static_cast<std::size_t>(have) * row_bytes);
    }
    // The buffer grows with the rows that arrive, so that a file declaring a
    // huge image but holding little data costs no more than twice its rows.
    while (have < needed) {
        const long long rows = slot.raw_rows >= needed ? needed : std::min(needed, std::max(2 * have, have + 1));
        ensure_rows(slot.raw, slot.raw_rows, rows, row_bytes, have);
        grey_rows.read(source, slot.raw.get() + static_cast<std::size_t>(have) * row_bytes,
                       static_cast<unsigned long>(rows - have));
        have = rows;
    }
    slot.held = slot.raw.get();
}

void Pipeline::submit(Slot& slot) {
    // The last band is the calling thread's: it has nothing left to read,
    // and waking a worker for it would only add the wake-up to the run.
    if (workers == 0 || slot.index == band_count - 1) {
        process(slot, own_scratch);
        complete(slot);
        return;
    }
    bool another_worker = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        slot.state = Slot::State::Queued;
        queue.push_back(&slot);
        another_worker = draining < workers;
        if (another_worker) ++draining;
    }
    if (!another_worker) return;
    try {
        team.run([this] { drain(); });
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        --draining;
        throw;
    }
}

// A worker's turn: bands off the queue until it is empty. Workers wait for
// more in the pool, not here, so that the end of the run has none to wake.
void Pipeline::drain() {
    WindowScratch scratch;
    for (;;) {
        Slot* slot = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failed || queue.empty()) {
                --draining;
                return;
            }
            slot = queue.front();
            queue.pop_front();
        }
        try {
            process(*slot, scratch);
            complete(*slot);
        } catch (...) {
            fail(std::current_exception());
        }
    }
}

void Pipeline::process(Slot& slot, WindowScratch& scratch) {
    const long long rows = slot.bottom - slot.top;
    const unsigned char* grey = slot.held;
    if (!grey_rows.already_grey()) {
        ensure_rows(slot.grey, slot.grey_rows, slot.raw_rows, static_cast<std::size_t>(width));
        for (long long r = 0; r < rows; ++r)
            grey_rows.convert(slot.held + static_cast<std::size_t>(r) * grey_rows.row_bytes(),
                              slot.grey.get() + static_cast<std::size_t>(r) * width, static_cast<unsigned long>(width));
        grey = slot.grey.get();
    }
    const BasicImage<unsigned char> window(const_cast<unsigned char*>(grey), ImageRef(width, static_cast<int>(rows)));
    slot.corners.clear();
    slot.scores.clear();
    const int from = std::max(0, slot.first - margin);
    const int to = static_cast<int>(std::min<long long>(height, static_cast<long long>(slot.end) + margin));
    detect_window_rows(detector, window, slot.top, from, to, slot.corners, slot.scores, scratch);
    const auto row_start = [&](int y) {
        return static_cast<std::size_t>(
            std::lower_bound(slot.corners.begin(), slot.corners.end(), y,
                             [](const ImageRef& corner, int row) { return corner.y < row; }) -
            slot.corners.begin());
    };
    slot.own_begin = row_start(slot.first);
    slot.own_end = row_start(slot.end);
    slot.out.clear();
    sink.prepare(band_of(slot), slot.out);
}

// Marks the slot's band done and, unless another thread is at it, delivers
// every band that is next in order.
void Pipeline::complete(Slot& slot) {
    std::unique_lock<std::mutex> lock(mutex);
    slot.state = Slot::State::Done;
    if (delivering) return;
    delivering = true;
    while (!failed) {
        Slot* next = nullptr;
        for (Slot& candidate : slots)
            if (candidate.state == Slot::State::Done && candidate.index == next_delivery) next = &candidate;
        if (next == nullptr) break;
        lock.unlock();
        sink.deliver(band_of(*next), next->out);
        lock.lock();
        next->state = Slot::State::Free;
        ++next_delivery;
        if (mapped != nullptr) mapped->release_rows_before(next_delivery * band_rows - halo);
        slot_freed.notify_one();
    }
    delivering = false;
}

void Pipeline::fail(std::exception_ptr error) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed) failure = error;
        failed = true;
        queue.clear();
    }
    slot_freed.notify_all();
}

Band Pipeline::band_of(const Slot& slot) const {
    const unsigned char* grey = grey_rows.already_grey() ? slot.held : slot.grey.get();
    return Band{slot.index,
                ImageRef(width, height),
                slot.first,
                slot.end,
                BasicImage<unsigned char>(const_cast<unsigned char*>(grey), ImageRef(width, slot.bottom - slot.top)),
                slot.top,
                &slot.corners,
                &slot.scores,
                slot.own_begin,
                slot.own_end};
}

}  // namespace

void run_band_pipeline(RowSource& source, BandSink& sink, const PipelineSettings& settings) {
    Pipeline(source, sink, settings).run();
}

}  // namespace Lumo
