// The band pipeline against the whole-image path: every band's corners,
// scores and grey rows, for grey, colour and 16-bit sources, heights around
// the band size, 1, 2 and 8 threads, with and without suppression and a
// corner margin; a source that fails inside a band; a sink that fails;
// runs at once on several threads and in a forked child, which share the
// pipeline's parked workers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/grey_rows.h"
#include "lumo/pipeline/band_pipeline.h"

using Lumo::Band;
using Lumo::ByteBuffer;
using Lumo::DetectorSettings;
using Lumo::Image;
using Lumo::ImageRef;
using Lumo::PipelineSettings;

namespace {

// Rows of made-up samples: blocks under noise, so every row has corners.
class MemorySource : public Lumo::RowSource {
public:
    // The samples depend only on the width, height and channel count, so a source set to fail
    // holds the same image as one that never does. A negative `fail_at_row` turns the failure off.
    MemorySource(int width, int height, int channels, bool two_byte, int fail_at_row = -1)
        : width(width), height(height), channel_count(channels), two_byte(two_byte), fail_at_row(fail_at_row) {
        std::mt19937 random(static_cast<unsigned>(width * 7919 + height * 31 + channels));
        samples.resize(static_cast<std::size_t>(width) * height * channels);
        // Blocks are 5 pixels wide and 4 rows high, at level 0 or 120, with noise of 0 to 99 added
        // per channel. The factor 257 puts the same value in both bytes: the largest, 219, becomes
        // 56283, which still fits 16 bits.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * channels; ++x)
                samples[static_cast<std::size_t>(y) * width * channels + x] =
                    static_cast<unsigned short>((((x / channels) / 5 + y / 4) % 2 * 120 + random() % 100) * 257);
    }
    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return two_byte; }
    // The high byte is the exact 8-bit value, since both bytes are equal: 56283 >> 8 is 219.
    void read_pixel_lines(unsigned char* data, unsigned long rows) override {
        for (unsigned short s : next(rows)) *data++ = static_cast<unsigned char>(s >> 8);
    }
    void read_pixel_lines(unsigned short* data, unsigned long rows) override {
        for (unsigned short s : next(rows)) *data++ = s;
    }

private:
    // Both overloads read through here, so they share one position in the image. The caller must
    // not ask for more rows than are left.
    std::vector<unsigned short> next(unsigned long rows) {
        // Throws for a request that reaches row `fail_at_row` or beyond, before anything is copied
        // or `row` moves. With 7, rows 0 to 6 can be read, but a request for rows 6 and 7 together
        // gives nothing.
        if (fail_at_row >= 0 && row + static_cast<int>(rows) > fail_at_row) throw std::runtime_error("short file");
        const std::size_t row_samples = static_cast<std::size_t>(width) * channel_count;
        std::vector<unsigned short> out(samples.begin() + static_cast<long>(row * row_samples),
                                        samples.begin() + static_cast<long>((row + rows) * row_samples));
        row += static_cast<int>(rows);
        return out;
    }
    int width, height, channel_count;
    bool two_byte;
    int fail_at_row;
    // The next row to hand out. There is no rewind, so the tests copy an unread source for each
    // run.
    int row = 0;
    std::vector<unsigned short> samples;
};

// Keeps what it is handed and checks the bands' promises on the way.
class CollectingSink : public Lumo::BandSink {
public:
    CollectingSink(const Image<unsigned char>& whole, int margin) : whole(whole), margin(margin) {}
    int corner_margin() const override { return margin; }
    // May only read the sink's fields and write to `out`; everything collected is changed in
    // deliver().
    void prepare(const Band& band, ByteBuffer& out) override {
        // The grey rows are the image's own, margin rows included.
        const int from = std::max(0, band.first_row - margin);
        // Clamped to the image, as the first and last bands have no rows beyond its edges. For a
        // band of rows 5 to 9 and a margin of 1, the range is rows 4 to 10, so `from` is 4 and
        // `to` is 11.
        const int to = std::min(band.image_size.y, band.end_row + margin);
        // The band may hold more grey rows than the margin asks for, so these are bounds and not
        // equalities.
        EXPECT_LE(band.grey_top, from);
        EXPECT_GE(band.grey_top + band.grey.size().y, to);
        for (int y = from; y < to; ++y)
            EXPECT_EQ(std::memcmp(band.grey[y - band.grey_top], whole[y], whole.size().x), 0) << "row " << y;
        // The corner list may include corners from the margin rows as well as the band's own.
        for (const ImageRef& c : *band.corners) {
            EXPECT_GE(c.y, from);
            EXPECT_LT(c.y, to);
        }
        // The band's index serves as its output, so that deliver() can tell whether it was given
        // the buffer prepared for the same band.
        const std::string index = std::to_string(band.index);
        out.append(index.data(), index.size());
    }
    void deliver(const Band& band, ByteBuffer& out) override {
        EXPECT_EQ(std::string(out.data(), out.size()), std::to_string(band.index));
        // Indices must arrive as 0, 1, 2 and so on, whichever order the bands were prepared in.
        EXPECT_EQ(band.index, delivered++);
        // Only the band's own range is kept. Corners in margin rows also belong to a neighbouring
        // band and would be collected twice.
        corners.insert(corners.end(), band.corners->begin() + static_cast<long>(band.own_begin),
                       band.corners->begin() + static_cast<long>(band.own_end));
        // Scores are optional. When present they run parallel to the corners, so the same range
        // applies.
        if (!band.scores->empty())
            scores.insert(scores.end(), band.scores->begin() + static_cast<long>(band.own_begin),
                          band.scores->begin() + static_cast<long>(band.own_end));
        last_row = band.end_row;
    }
    void finish() override { finished = true; }

    // A reference, so the image must outlive the sink.
    const Image<unsigned char>& whole;
    int margin;
    long long delivered = 0;
    // The end row of the last band delivered, or 0 if none was.
    int last_row = 0;
    bool finished = false;
    std::vector<ImageRef> corners;
    std::vector<int> scores;
};

// Takes the source by value: reading moves its position, and the caller's own copy stays at row 0.
Image<unsigned char> whole_grey(MemorySource source) {
    Image<unsigned char> image(ImageRef(source.x_size(), source.y_size()));
    read_grey(source, image);
    return image;
}

// The whole image's corners at n = 9 after suppression.
std::vector<ImageRef> suppressed_corners(const Image<unsigned char>& whole, int threshold) {
    std::vector<ImageRef> corners;
    std::vector<int> scores;
    Lumo::detect_scored(9, whole, threshold, true, corners, scores);
    return corners;
}

TEST(BandPipeline, BandsGiveTheWholeImageCornersForEverySourceHeightAndThreadCount) {
    struct Layout {
        int channels;
        bool two_byte;
    };
    // With bands of 5 rows, heights 1 to 22 cover images shorter than a band, exact multiples, and
    // a row or two left over.
    const int band = 5;
    for (const Layout layout : {Layout{1, false}, Layout{3, false}, Layout{1, true}, Layout{4, true}})
        for (int height = 1; height <= 4 * band + 2; ++height)
            for (const bool nonmax : {false, true}) {
                const MemorySource source(37, height, layout.channels, layout.two_byte);
                const Image<unsigned char> whole = whole_grey(source);
                std::vector<ImageRef> expected;
                std::vector<int> expected_scores;
                // The reference result, found once per image and compared with all six
                // combinations of threads and margin.
                Lumo::detect_scored(9, whole, 15, nonmax, expected, expected_scores);
                for (const int threads : {1, 2, 8})
                    for (const int margin : {0, 1}) {
                        MemorySource reader = source;
                        CollectingSink sink(whole, margin);
                        PipelineSettings settings;
                        // The first three values must match the arguments of detect_scored()
                        // above, or the two results could not be compared.
                        settings.detector = DetectorSettings{9, 15, nonmax, true};
                        settings.threads = threads;
                        settings.band_rows = band;
                        Lumo::run_band_pipeline(reader, sink, settings);
                        const std::string where = "channels " + std::to_string(layout.channels) + " height " +
                                                  std::to_string(height) + " threads " + std::to_string(threads);
                        // Compares order as well as content, so the bands joined together must
                        // list corners just as the whole image does. A mismatch ends the test at
                        // once, as there are over a thousand runs.
                        ASSERT_EQ(sink.corners, expected) << where;
                        ASSERT_EQ(sink.scores, expected_scores) << where;
                        EXPECT_TRUE(sink.finished);
                        EXPECT_EQ(sink.last_row, height);
                    }
            }
}

// `band_rows` is not set here, so the pipeline picks the height of the bands itself.
TEST(BandPipeline, DefaultBandsOfALargerImage) {
    const MemorySource source(700, 900, 3, false);
    const Image<unsigned char> whole = whole_grey(source);
    const std::vector<ImageRef> expected = suppressed_corners(whole, 20);
    for (const int threads : {1, 3, 15}) {
        MemorySource reader = source;
        CollectingSink sink(whole, 1);
        PipelineSettings settings;
        settings.detector = DetectorSettings{9, 20, true, true};
        settings.threads = threads;
        Lumo::run_band_pipeline(reader, sink, settings);
        EXPECT_EQ(sink.corners, expected) << threads;
        // With 15 threads this asks for at least 30 bands from the 900 rows, so an average of 30
        // rows or fewer in each.
        EXPECT_GE(sink.delivered, threads > 1 ? 2 * threads : 1);  // several bands per worker
    }
}

// Counts the bands prepared but not yet delivered: what the pipeline holds.
class InFlightSink : public CollectingSink {
public:
    using CollectingSink::CollectingSink;
    // Counted before the base class does its work, and uncounted only after its deliver() returns,
    // so a band is in the count for the whole time between.
    void prepare(const Band& band, ByteBuffer& out) override {
        const int now = ++in_flight;
        int seen = most_in_flight.load();
        // Raises the maximum without a lock. A failed exchange reloads `seen`: if `now` is 2 and
        // another thread has just stored 3, `seen` becomes 3 and the loop ends without lowering
        // it.
        while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
        }
        CollectingSink::prepare(band, out);
    }
    void deliver(const Band& band, ByteBuffer& out) override {
        CollectingSink::deliver(band, out);
        --in_flight;
    }
    std::atomic<int> in_flight{0}, most_in_flight{0};
};

// Rows so wide that a band of one row and the rows around it (7 rows of
// 2000 colour pixels: 98 KB of source, grey and colour rows) takes more than
// two and a half shares of the memory: no more bands at once than reading and
// detecting take, and an image barely taller than that window is one band.
TEST(BandPipeline, RowsTooWideForTheMemoryBoundTheBandsInFlight) {
    for (const int height : {7, 60}) {
        const MemorySource source(2000, height, 3, false);
        const Image<unsigned char> whole = whole_grey(source);
        MemorySource reader = source;
        InFlightSink sink(whole, 0);
        PipelineSettings settings;
        settings.detector = DetectorSettings{9, 20, false, false};
        // The colour rows are part of the 98 KB: 3 bytes of source, 1 of grey and 3 of colour make
        // 7 bytes a pixel, times 7 rows of 2000.
        settings.colour = true;
        settings.threads = 8;
        settings.memory = 80 * 1000;
        Lumo::run_band_pipeline(reader, sink, settings);
        std::vector<ImageRef> expected;
        std::vector<int> no_scores;
        Lumo::detect_scored(9, whole, 20, false, expected, no_scores);
        EXPECT_EQ(sink.corners, expected) << height;
        // Eight threads are allowed, so it is the memory setting that has to keep the count this
        // low.
        EXPECT_LE(sink.most_in_flight.load(), 2) << height;
        if (height == 7) {
            EXPECT_EQ(sink.delivered, 1);
        }
    }
}

// With bands of 6 rows, the failing rows 0, 7 and 23 lie in the first band, inside the second and
// on the last row of the fourth.
TEST(BandPipeline, ASourceThatFailsInsideABandStopsTheRunBeforeThatBand) {
    for (const int threads : {1, 2, 8})
        for (const int fail_at : {0, 7, 23}) {
            MemorySource reader(30, 40, 1, false, fail_at);
            const Image<unsigned char> whole = whole_grey(MemorySource(30, 40, 1, false));
            CollectingSink sink(whole, 0);
            PipelineSettings settings;
            settings.threads = threads;
            settings.band_rows = 6;
            EXPECT_THROW(Lumo::run_band_pipeline(reader, sink, settings), std::runtime_error);
            // An upper bound only, since bands read before the failure need not have been
            // delivered. For row 7, no more than the first band, ending at 6, can pass.
            EXPECT_LE(sink.last_row, fail_at);
            EXPECT_FALSE(sink.finished);
        }
}

// Eight runs of eight threads each at once, then a run in a child process,
// whose parent's workers did not come with it.
TEST(BandPipeline, RunsAtOnceAndInAForkedChildShareTheWorkers) {
    const MemorySource source(300, 400, 3, false);
    const Image<unsigned char> whole = whole_grey(source);
    const std::vector<ImageRef> expected = suppressed_corners(whole, 20);
    // Each call has its own reader, sink and settings; the calls share only `source`, `whole` and
    // `expected`, which are constant.
    const auto corners_of_a_run = [&] {
        MemorySource reader = source;
        CollectingSink sink(whole, 0);
        PipelineSettings settings;
        settings.detector = DetectorSettings{9, 20, true, false};
        settings.threads = 8;
        settings.band_rows = 7;
        Lumo::run_band_pipeline(reader, sink, settings);
        return sink.corners;
    };
    // Later rounds start after earlier runs have ended, so they can meet workers those runs left
    // parked.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<ImageRef>> found(8);
        std::vector<std::thread> runs;
        // Each thread writes its own element of `found`, which keeps its size until all have been
        // joined.
        for (std::vector<ImageRef>& corners : found) runs.emplace_back([&] { corners = corners_of_a_run(); });
        for (std::thread& run : runs) run.join();
        for (const std::vector<ImageRef>& corners : found) ASSERT_EQ(corners, expected);
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, as a failed expectation there would not reach the
    // parent's results. _exit() keeps it from going on to the remaining tests.
    if (child == 0) _exit(corners_of_a_run() == expected ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Throws at one chosen band, from prepare() or from deliver(), and checks that no later band is
// delivered.
class FailingSink : public Lumo::BandSink {
public:
    explicit FailingSink(long long failing_band, bool in_prepare)
        : failing_band(failing_band), in_prepare(in_prepare) {}
    void prepare(const Band& band, ByteBuffer&) override {
        if (in_prepare && band.index == failing_band) throw std::runtime_error("prepare");
    }
    void deliver(const Band& band, ByteBuffer&) override {
        if (!in_prepare && band.index == failing_band) throw std::runtime_error("deliver");
        // When prepare() is the one that fails, this also catches delivery of the failed band
        // itself.
        EXPECT_LT(band.index, failing_band);
    }
    long long failing_band;
    bool in_prepare;
};

// 200 rows in bands of 8 make 25 bands, so a failure at band 3 leaves plenty of work that must be
// abandoned.
TEST(BandPipeline, ASinkFailureStopsTheRun) {
    for (const int threads : {1, 4})
        for (const bool in_prepare : {false, true}) {
            MemorySource reader(30, 200, 1, false);
            FailingSink sink(3, in_prepare);
            PipelineSettings settings;
            settings.threads = threads;
            settings.band_rows = 8;
            EXPECT_THROW(Lumo::run_band_pipeline(reader, sink, settings), std::runtime_error);
        }
}

}  // namespace
