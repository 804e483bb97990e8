#include "lumo/pipeline/band_pipeline.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "lumo/exceptions.h"
#include "lumo/grey_rows.h"
#include "lumo/processor_count.h"
#include "lumo/row_buffer.h"
#include "lumo/pipeline/positional_rows.h"
#include "lumo/pipeline/worker_pool.h"

namespace Lumo {

namespace {

// The processors this process may run on.
int available_processors() { return processor_count(); }

constexpr std::size_t default_memory = std::size_t(16) << 20;
constexpr long long largest_band = 4096;
// Bands small enough that every worker gets several of a mid-sized image,
// but not so small that the rows around each band cost more than the band.
constexpr long long smallest_shared_band = 16;
constexpr long long bands_per_worker = 4;
constexpr long long positional_band_bytes = 256 * 1024;

// The run's workers, lent to its sink.
class TeamTasks : public TaskRunner {
public:
    TeamTasks(WorkerTeam& team, int threads) : team(team), threads(threads) {}
    int concurrency() const override { return threads; }
    void run(std::function<void()> task) override { team.run(std::move(task)); }

private:
    WorkerTeam& team;
    const int threads;
};

// A band's buffers, reused for band after band. The source rows held are
// [top, bottom): the band's own rows and the rows its corners depend on.
struct Slot {
    enum class State { Free, Filling, Queued, Done };
    State state = State::Free;
    long long index = -1;
    int first = 0, end = 0, top = 0, bottom = 0;
    RowBuffer raw, grey, colour;
    const unsigned char* held = nullptr;  // source row `top`: in `raw`, or in the source's own memory
    std::size_t held_stride = 0;
    std::vector<ImageRef> corners;
    std::vector<int> scores;
    std::size_t own_begin = 0, own_end = 0;
    ByteBuffer out;
};

class Pipeline {
public:
    Pipeline(RowSource& source, BandSink& sink, const PipelineSettings& settings);
    void run();

private:
    long long choose_band_rows(long long slot_memory, long long in_bytes, long long out_bytes) const;
    void decode();
    void take_queued_bands();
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
    const RowSource::LentRows lent;  // rows used in place, when the source lends them
    // The source's rows read by the workers themselves, when it reads at any position.
    const PositionalRows* const positional;
    // Whether the calling thread has nothing to decode: the workers have
    // the rows in place or read them.
    bool reads_nothing() const { return lent.first_row != nullptr || positional != nullptr; }
    const bool colour;
    const int width, height;
    const int margin, halo;  // rows of corners, and of source rows, beyond a band
    int workers = 0;
    long long band_rows = 1, band_count = 0;
    std::vector<Slot> slots;
    long long slot_bytes = 0;  // each slot's share of the memory
    // The working lists of detection, one for each thread at work; a worker
    // takes one for its turn, so that bands reuse them.
    std::vector<std::unique_ptr<WindowScratch>> spare_scratch;
    WindowScratch own_scratch;  // the calling thread's

    std::mutex mutex;
    std::condition_variable slot_freed;
    std::deque<Slot*> queue;
    int draining = 0;  // workers taking bands off the queue
    bool failed = false;
    std::exception_ptr failure;
    long long next_delivery = 0;
    bool delivering = false;
    // Last, so that it is destroyed first: it waits for the workers, which
    // use the rest.
    WorkerTeam team;
};

Pipeline::Pipeline(RowSource& row_source, BandSink& band_sink, const PipelineSettings& settings)
    : source(row_source),
      sink(band_sink),
      detector(settings.detector),
      grey_rows(row_source),
      lent(row_source.borrow_rows()),
      positional(lent.first_row != nullptr || row_source.is_2_byte()
                     ? nullptr
                     : dynamic_cast<const PositionalRows*>(&row_source)),
      colour(settings.colour),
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
    const long long in_bytes = static_cast<long long>(grey_rows.row_bytes() + (grey_rows.already_grey() ? 0 : width) +
                                                      (colour ? 3 * static_cast<std::size_t>(width) : 0));
    const long long out_bytes = static_cast<long long>(width) * static_cast<long long>(sink.output_bytes_per_pixel());
    // A source read by the workers gets small bands: the slots' buffers then
    // stay in cache and are reused, where large ones take a page fault for
    // every page read.
    const long long slot_memory = static_cast<long long>(memory / slot_count);
    if (settings.band_rows > 0)
        band_rows = settings.band_rows;
    else
        band_rows = choose_band_rows(positional != nullptr ? std::min(slot_memory, positional_band_bytes) : slot_memory,
                                     in_bytes, out_bytes);
    // Rows so wide that the bands in flight would pass the memory even at
    // their fewest rows (with the two and a half shares choose_band_rows
    // allows a band): only as many bands at once as it holds, at least the
    // two that reading and detecting take, and the whole image as one band
    // when that costs less than two. The bytes saturate: a declared size may
    // make the product pass 64 bits.
    const auto band_bytes = [&](long long rows) {
        long long in = 0, out = 0, sum = 0;
        if (__builtin_mul_overflow(std::min<long long>(height, rows + 2LL * halo), in_bytes, &in) ||
            __builtin_mul_overflow(std::min<long long>(height, rows), out_bytes, &out) ||
            __builtin_add_overflow(in, out, &sum))
            return LLONG_MAX;
        return std::max(1LL, sum);
    };
    const long long bands_in_memory = static_cast<long long>(memory / 2 * 5) / band_bytes(band_rows);
    if (bands_in_memory < workers + 2LL) {
        workers = static_cast<int>(std::max(0LL, bands_in_memory - 2));
        if (settings.band_rows <= 0 && band_bytes(height) - band_bytes(band_rows) <= band_bytes(band_rows))
            band_rows = std::max(1, height);
    }
    // An image of no rows is one empty band, so that its sink still sees
    // the image's size.
    band_count = std::max<long long>(1, (height + band_rows - 1) / band_rows);
    // A single band is done best on the calling thread; more workers than
    // bands would only wait.
    workers = band_count > 1 ? static_cast<int>(std::min<long long>(workers, band_count)) : 0;
    // A lending source's slots hold no rows of their own, so where the memory
    // allows it (the lent rows of a band in flight stay resident too) it
    // gets a slot for every band a worker may have: bands are delivered in
    // order, and with one slot a worker a band that takes long would hold
    // up the others.
    long long slots_wanted = workers + 2;
    if (lent.first_row != nullptr) {
        slots_wanted = std::clamp(static_cast<long long>(memory) / band_bytes(band_rows), slots_wanted,
                                  std::max(slots_wanted, workers * bands_per_worker + 2));
    }
    slots.resize(workers > 0 ? static_cast<std::size_t>(std::min(band_count, slots_wanted)) : 2);
    slot_bytes = static_cast<long long>(memory / slots.size());
    spare_scratch.reserve(static_cast<std::size_t>(workers));
    for (Slot& slot : slots) {
        slot.raw = RowBuffer(grey_rows.row_bytes());
        slot.grey = RowBuffer(static_cast<std::size_t>(width));
        slot.colour = RowBuffer(3 * static_cast<std::size_t>(width));
    }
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
    TeamTasks tasks(team, workers + 1);
    try {
        if (workers > 0) sink.use_workers(tasks);
        decode();
        take_queued_bands();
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

// With every band read, the calling thread works on the bands still queued
// instead of waiting for the workers to finish them.
void Pipeline::take_queued_bands() {
    for (;;) {
        Slot* band = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failed || queue.empty()) return;
            band = queue.front();
            queue.pop_front();
        }
        process(*band, own_scratch);
        complete(*band);
    }
}

// A free slot other than `previous`, whose rows the next band copies; null
// once the run has failed. While `previous` is undelivered, every earlier
// band's slot comes free in its turn, so there is always one to wait for.
// A lending source needs no decoding, so the calling thread works on queued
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
        if (reads_nothing() && !queue.empty()) {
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
    if (lent.first_row != nullptr) {
        slot.held = lent.first_row + static_cast<std::size_t>(slot.top) * lent.stride;
        slot.held_stride = lent.stride;
        return;
    }
    if (positional != nullptr) {
        // Read by the worker, in process(); the buffer is made here, where
        // mapping it does not stall the other workers' page faults.
        slot.raw.make_room(slot.bottom - slot.top, 0, std::min<long long>(height, band_rows + 2LL * halo));
        return;
    }
    const long long needed = slot.bottom - slot.top;
    // Room for the largest band at the slot's first use where its share of
    // the memory holds it, kept for every later band: rows not yet read are
    // pages never touched. Wider rows grow the buffer as they arrive, so
    // that a file declaring a huge picture but holding little data costs no
    // more than twice the rows it has.
    const long long largest = std::min<long long>(height, band_rows + 2LL * halo);
    if (largest * static_cast<long long>(slot.raw.row_bytes()) <= slot_bytes) slot.raw.make_room(largest);

    // The rows this band shares with the one before come from its buffer.
    long long have = 0;
    if (previous != nullptr && previous->bottom > slot.top) {
        have = previous->bottom - slot.top;
        slot.raw.make_room(std::max(have, std::min(needed, previous->raw.capacity())), 0, needed);
        std::memcpy(slot.raw.row(0), previous->raw.row(slot.top - previous->top),
                    static_cast<std::size_t>(have) * slot.raw.row_bytes());
    }
    while (have < needed) {
        const long long rows = slot.raw.capacity() >= needed ? needed : std::min(needed, std::max(2 * have, have + 1));
        slot.raw.make_room(rows, have, needed);
        grey_rows.read(source, slot.raw.row(have), static_cast<unsigned long>(rows - have));
        have = rows;
    }
    slot.held = slot.raw.row(0);
    slot.held_stride = slot.raw.row_bytes();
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
    std::unique_ptr<WindowScratch> scratch;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!spare_scratch.empty()) {
            scratch = std::move(spare_scratch.back());
            spare_scratch.pop_back();
        }
    }
    if (!scratch) scratch.reset(new WindowScratch);
    for (;;) {
        Slot* slot = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failed || queue.empty()) {
                spare_scratch.push_back(std::move(scratch));
                --draining;
                return;
            }
            slot = queue.front();
            queue.pop_front();
        }
        try {
            process(*slot, *scratch);
            complete(*slot);
        } catch (...) {
            fail(std::current_exception());
        }
    }
}

void Pipeline::process(Slot& slot, WindowScratch& scratch) {
    const long long rows = slot.bottom - slot.top;
    if (positional != nullptr) {
        // The rows shared with the neighbouring bands are read again: a few
        // rows, where taking them from a neighbour's slot would serialise
        // the reads.
        positional->read_rows_at(slot.top, static_cast<unsigned long>(rows), slot.raw.row(0));
        slot.held = slot.raw.row(0);
        slot.held_stride = slot.raw.row_bytes();
    }
    if (!grey_rows.already_grey()) {
        slot.grey.make_room(rows, 0, std::min<long long>(height, band_rows + 2LL * halo));
        for (long long r = 0; r < rows; ++r)
            grey_rows.convert(slot.held + static_cast<std::size_t>(r) * slot.held_stride, slot.grey.row(r),
                              static_cast<unsigned long>(width));
    }
    if (colour) {
        slot.colour.make_room(slot.end - slot.first, 0, band_rows);
        for (int y = slot.first; y < slot.end; ++y)
            grey_rows.convert_colour(slot.held + static_cast<std::size_t>(y - slot.top) * slot.held_stride,
                                     slot.colour.row(y - slot.first), static_cast<unsigned long>(width));
    }
    const Band band = band_of(slot);
    slot.corners.clear();
    slot.scores.clear();
    const int from = std::max(0, slot.first - margin);
    const int to = static_cast<int>(std::min<long long>(height, static_cast<long long>(slot.end) + margin));
    detect_window_rows(detector, band.grey, slot.top, from, to, slot.corners, slot.scores, scratch);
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
        if (lent.first_row != nullptr) source.release_rows_before(next_delivery * band_rows - halo);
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
    const bool in_place = grey_rows.already_grey();
    const unsigned char* grey = in_place ? slot.held : slot.grey.row(0);
    const long grey_stride = static_cast<long>(in_place ? slot.held_stride : slot.grey.row_bytes());
    Band band;
    band.index = slot.index;
    band.image_size = ImageRef(width, height);
    band.first_row = slot.first;
    band.end_row = slot.end;
    band.grey = BasicImage<unsigned char>(const_cast<unsigned char*>(grey), ImageRef(width, slot.bottom - slot.top),
                                          grey_stride);
    band.grey_top = slot.top;
    if (colour)
        band.colour = BasicImage<Rgb<unsigned char>>(
            reinterpret_cast<Rgb<unsigned char>*>(const_cast<unsigned char*>(slot.colour.row(0))),
            ImageRef(width, slot.end - slot.first));
    band.corners = &slot.corners;
    band.scores = &slot.scores;
    band.own_begin = slot.own_begin;
    band.own_end = slot.own_end;
    return band;
}

}  // namespace

void run_band_pipeline(RowSource& source, BandSink& sink, const PipelineSettings& settings) {
    Pipeline(source, sink, settings).run();
}

}  // namespace Lumo
