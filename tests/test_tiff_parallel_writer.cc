// The TIFF writer deflating its strips on several threads: the same bytes
// as on one for 1, 2, 3, 8 and 15 threads, grey and colour, heights that
// end inside a strip, rows wider than a strip, rows fed in pieces of any
// size; a runner that can start no thread; a writer dropped with strips
// still being coded; and the files read back as the pixels written by
// libtiff, tiffcp, ImageMagick and Pillow, and by the tool's own reader
// from its marked output.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "lumo/io/image_io.h"
#include "lumo/io/tiff/tiff_writer.h"
#include "lumo/pipeline/worker_pool.h"
#include "lumo/rgb.h"
#include "support/cli.h"
#include "support/files.h"

using Lumo::ImageRef;

namespace {

// The pool's threads as a runner, as the band pipeline lends them.
class PoolTasks : public Lumo::TaskRunner {
public:
    explicit PoolTasks(int threads) : threads(threads) {}
    int concurrency() const override { return threads; }
    void run(std::function<void()> task) override { team.run(std::move(task)); }

private:
    const int threads;
    Lumo::WorkerTeam team;
};

// A runner that can never start a thread.
class NoThreads : public Lumo::TaskRunner {
public:
    int concurrency() const override { return 8; }
    void run(std::function<void()>) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

// Smooth gradients under a little noise, as photos are: deflate finds
// matches and literals both.
std::vector<unsigned char> photo_like(ImageRef size, int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size.x) * size.y * channels);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x * channels; ++x)
            pixels[static_cast<std::size_t>(y) * size.x * channels + x] =
                static_cast<unsigned char>((x / channels + 2 * y) / 3 + x % channels * 40 + random() % 6);
    return pixels;
}

// The file of `pixels`, fed `piece` rows at a time, deflated on `tasks` (none: on this thread).
std::string write_tiff(const std::vector<unsigned char>& pixels, ImageRef size, int channels, int piece,
                       Lumo::TaskRunner* tasks) {
    std::ostringstream out;
    const auto writer = Lumo::TIFF::open_row_writer(out, size, channels);
    if (tasks != nullptr) writer->use_tasks(*tasks);
    const std::size_t row_bytes = static_cast<std::size_t>(size.x) * channels;
    for (int y = 0; y < size.y; y += piece)
        writer->write_rows(pixels.data() + y * row_bytes, static_cast<std::size_t>(std::min(piece, size.y - y)));
    writer->finish();
    return out.str();
}

// The samples of a TIFF file as libtiff decodes them, row by row.
std::vector<unsigned char> libtiff_pixels(const std::string& file_name, ImageRef& size, int& channels) {
    std::vector<unsigned char> pixels;
    ::TIFF* tif = TIFFOpen(file_name.c_str(), "r");
    if (tif == nullptr) return pixels;
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    size = ImageRef(static_cast<int>(width), static_cast<int>(height));
    channels = samples;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * samples;
    pixels.resize(row_bytes * height);
    for (std::uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tif, pixels.data() + y * row_bytes, y, 0) < 0) pixels.clear();
    TIFFClose(tif);
    return pixels;
}

struct Shape {
    ImageRef size;
    int channels;
    int piece;  // rows fed at a time
};

// Many strips with a short last one; a strip of one row wider than the strip
// size; strips of thousands of narrow rows; fewer rows than threads.
const Shape shapes[] = {
    {ImageRef(4001, 701), 3, 1},  {ImageRef(4001, 701), 3, 701}, {ImageRef(333, 517), 1, 7},
    {ImageRef(100003, 9), 3, 2},  {ImageRef(7, 90001), 1, 4096}, {ImageRef(640, 5), 3, 1},
    {ImageRef(1, 1), 1, 1},
};

class TiffParallelWriter : public test_support::ScratchDirTest {};

TEST_F(TiffParallelWriter, SameBytesForEveryThreadCountAndThePixelsReadBack) {
    unsigned seed = 1;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.size.x << " x " << shape.size.y << " x " << shape.channels
                                          << ", " << shape.piece << " rows at a time");
        const std::vector<unsigned char> pixels = photo_like(shape.size, shape.channels, seed++);
        const std::string alone = write_tiff(pixels, shape.size, shape.channels, shape.piece, nullptr);
        for (int threads : {1, 2, 3, 8, 15}) {
            PoolTasks tasks(threads);
            EXPECT_TRUE(write_tiff(pixels, shape.size, shape.channels, shape.piece, &tasks) == alone)
                << threads << " threads";
        }
        NoThreads none;
        EXPECT_TRUE(write_tiff(pixels, shape.size, shape.channels, shape.piece, &none) == alone) << "no threads";

        const std::string name = path("strips.tif");
        test_support::write_file(name, alone);
        ImageRef size;
        int channels = 0;
        EXPECT_TRUE(libtiff_pixels(name, size, channels) == pixels);
        EXPECT_EQ(size, shape.size);
        EXPECT_EQ(channels, shape.channels);
    }
}

// Rows past the height are refused, and a writer dropped while strips are
// still out waits for them and leaves its stream empty.
TEST_F(TiffParallelWriter, RefusalsAndAWriterDroppedMidway) {
    const ImageRef size(2000, 600);
    const std::vector<unsigned char> pixels = photo_like(size, 3, 7);
    PoolTasks tasks(8);
    {
        std::ostringstream out;
        auto writer = Lumo::TIFF::open_row_writer(out, size, 3);
        writer->use_tasks(tasks);
        writer->write_rows(pixels.data(), 400);
        writer.reset();
        EXPECT_TRUE(out.str().empty());
    }
    std::ostringstream out;
    auto writer = Lumo::TIFF::open_row_writer(out, size, 3);
    writer->use_tasks(tasks);
    writer->write_rows(pixels.data(), 600);
    EXPECT_THROW(writer->write_rows(pixels.data(), 1), Lumo::Exceptions::Image_IO::WriteError);
}

// The tools and libraries users read TIFFs with: tiffinfo and tiffcp
// (libtiff's), ImageMagick and Pillow give back the samples written.
TEST_F(TiffParallelWriter, OtherReadersReadTheSamples) {
    for (int channels : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << channels << " channels");
        const ImageRef size(1501, 433);
        const std::vector<unsigned char> pixels = photo_like(size, channels, 11);
        PoolTasks tasks(4);
        const std::string name = path("made.tif");
        test_support::write_file(name, write_tiff(pixels, size, channels, 50, &tasks));
        const std::string raw(pixels.begin(), pixels.end());
        const std::string quiet = " >/dev/null 2>&1";

        EXPECT_EQ(std::system(("tiffinfo -D '" + name + "'" + quiet).c_str()), 0);
        ASSERT_EQ(std::system(("tiffcp -c none '" + name + "' '" + path("copy.tif") + "'" + quiet).c_str()), 0);
        ImageRef copy_size;
        int copy_channels = 0;
        EXPECT_TRUE(libtiff_pixels(path("copy.tif"), copy_size, copy_channels) == pixels) << "tiffcp";

        const std::string depth = channels == 1 ? "gray:" : "rgb:";
        ASSERT_EQ(std::system(("convert '" + name + "' -depth 8 " + depth + "'" + path("magick.raw") + "'" + quiet)
                                  .c_str()),
                  0);
        EXPECT_TRUE(test_support::read_file(path("magick.raw")) == raw) << "ImageMagick";

        ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; open('" + path("pil.raw") +
                               "', 'wb').write(Image.open('" + name + "').tobytes())\"" + quiet)
                                  .c_str()),
                  0);
        EXPECT_TRUE(test_support::read_file(path("pil.raw")) == raw) << "Pillow";
    }
}

// The tool's marked TIFF: the same file for one thread and for eight, and
// the marked PPM's pixels when read back.
TEST_F(TiffParallelWriter, ToolsMarkedImageIsTheSameForAnyThreadCount) {
    const std::string one = path("one.tif"), eight = path("eight.tif"), ppm = path("marked.ppm");
    ASSERT_EQ(test_support::segcorner({"-q", "-j", "1", test_support::sample_jpg, one}).status, 0);
    ASSERT_EQ(test_support::segcorner({"-q", "-j", "8", test_support::sample_jpg, eight}).status, 0);
    ASSERT_EQ(test_support::segcorner({"-q", "-j", "8", test_support::sample_jpg, ppm}).status, 0);
    EXPECT_TRUE(test_support::read_file(one) == test_support::read_file(eight));
    Lumo::Image<unsigned char> grey;
    Lumo::Image<Lumo::Rgb<unsigned char>> from_tiff, from_ppm;
    std::ifstream tiff_in(eight, std::ios::binary), ppm_in(ppm, std::ios::binary);
    Lumo::img_load(grey, from_tiff, tiff_in);
    Lumo::img_load(grey, from_ppm, ppm_in);
    ASSERT_EQ(from_tiff.size(), from_ppm.size());
    EXPECT_TRUE(std::equal(from_tiff.data(), from_tiff.data() + from_tiff.totalsize(), from_ppm.data()));
}

}  // namespace
