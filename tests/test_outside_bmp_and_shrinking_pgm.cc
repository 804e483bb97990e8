// The second outside test's BMP files and shrinking PGM (tests/fixtures/outside2),
// and BMP files other writers make (tests/fixtures/other_writers): RLE files
// whose rows or width their few bytes cannot pay for are refused from their
// size in every output form, under a 512 MB address-space limit; OS/2 2.x
// headers and ImageMagick's padded RLE rows read as ImageMagick reads them;
// a raw PGM that shrinks after it was opened fails with "EOF in data".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/image.h"
#include "lumo/io/image_io.h"
#include "lumo/pipeline/band_pipeline.h"
#include "lumo/pipeline/image_file.h"
#include "lumo/rgb.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

using test_support::ProcessResult;
using test_support::read_file;
using test_support::run_process;

namespace {

using test_support::address_sanitizer;

const std::string outside = std::string(SOURCE_DIR) + "/tests/fixtures/outside2/";
const std::string other_writers = std::string(SOURCE_DIR) + "/tests/fixtures/other_writers/";

// The tool under a CPU limit that only stops a hang, and an address-space
// limit in KiB ("unlimited" for none). A heap per thread would reserve 64 MB
// of address space each.
ProcessResult segcorner(const std::string& address_space, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ulimit -t 20; ulimit -v " + address_space +
                                         "; export MALLOC_ARENA_MAX=2; exec \"$0\" \"$@\"",
                                     SEGCORNER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

using test_support::last_line;

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class OutsideBmp : public test_support::ScratchDirTest {};

// Each file's outcome for the corner list, and the same outcome in every
// output form with and without the 512 MB limit.
TEST_F(OutsideBmp, EachFileGivesItsOutcomeInEveryFormWithin512MB) {
    const struct {
        const char* file;
        const char* refusal;  // after "Error: Image input: "; null for a file that is read
        int corners;
    } cases[] = {
        // 400,000 end-of-line codes and an end of bitmap for 40 million rows.
        {"bmp_rle8_1x40M.bmp",
         "BMP RLE image of 1 x 40000000 pixels is too large for the 800002 bytes after its palette (each row and "
         "column counts as 64 pixels more)",
         0},
        // 162 bytes for 20 rows of 2,097,176 pixels.
        {"bmp_rle4_afl_hang5.bmp",
         "BMP RLE image of 2097176 x 20 pixels is too large for the 44 bytes after its palette (each row and column "
         "counts as 64 pixels more)",
         0},
        {"bmp_rle8_wide_7190000x7.bmp",
         "BMP RLE image of 7190000 x 7 pixels is too large for the 1136 bytes after its palette (each row and column "
         "counts as 64 pixels more)",
         0},
        // OS/2 2.x headers: 64 bytes, 24 bits per pixel.
        {"bmp_os2v2.bmp", nullptr, 178},
        {"bmp_os2v2_64byte_header.bmp", nullptr, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = outside + c.file;
        const ProcessResult listed = segcorner("unlimited", {"-l", input});
        if (c.refusal == nullptr) {
            EXPECT_EQ(listed.status, 0) << listed.err;
            EXPECT_EQ(lines(listed.out), c.corners);
            EXPECT_EQ(listed.err, "");
        } else {
            EXPECT_EQ(listed.status, 1);
            EXPECT_EQ(listed.out, "");
            EXPECT_EQ(listed.err, "Error: " + input + ": Image input: " + c.refusal + "\n");
        }
        if (address_sanitizer) continue;  // it reserves far more address space than the limit
        std::vector<std::vector<std::string>> forms = {
            {"-l", input}, {"-f", "json", input, "-"}, {"-c", input, path("c.png")}};
        for (const char* output : {"out.ppm", "out.png", "out.jpg", "out.tif", "out.bmp", "out.webp", "out.eps",
                                   "out.svg"})
            forms.push_back({input, path(output)});
        for (const std::vector<std::string>& args : forms) {
            SCOPED_TRACE(args.back());
            const ProcessResult bounded = segcorner("524288", args), free = segcorner("unlimited", args);
            EXPECT_EQ(bounded.status, c.refusal == nullptr ? 0 : 1) << bounded.err;
            EXPECT_EQ(bounded.status, free.status);
            EXPECT_EQ(bounded.out, free.out);
            EXPECT_EQ(last_line(bounded.err), last_line(free.err));
        }
    }
}

Lumo::Image<Lumo::Rgb<unsigned char>> colour_of(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    Lumo::Image<unsigned char> grey;
    Lumo::Image<Lumo::Rgb<unsigned char>> colour;
    Lumo::img_load(grey, colour, in);
    return colour;
}

// Files ImageMagick writes, and the outside test's OS/2 2.x files, against
// ImageMagick's own reading of them (`convert FILE -depth 8 ppm:`): RLE rows
// coded past the right edge (ImageMagick pads every row to an even count),
// 16 bits per pixel in the OS/2 1.x header. ImageMagick scales 5-bit samples
// where we replicate their bits: those may differ by one.
TEST(OtherWritersBmp, PixelsAreImageMagicksOwn) {
    const struct {
        std::string bmp, reference;
        int tolerance;
    } cases[] = {
        {other_writers + "imagemagick_rle8_451x37.bmp", other_writers + "imagemagick_rle8_451x37.imagemagick.ppm", 0},
        {other_writers + "imagemagick_rle8_16_colours_17x2.bmp",
         other_writers + "imagemagick_rle8_16_colours_17x2.imagemagick.ppm", 0},
        {other_writers + "imagemagick_os2_16bit_3x5.bmp", other_writers + "imagemagick_os2_16bit_3x5.imagemagick.ppm",
         1},
        {outside + "bmp_os2v2.bmp", other_writers + "outside2_bmp_os2v2.imagemagick.ppm", 0},
        {outside + "bmp_os2v2_64byte_header.bmp",
         other_writers + "outside2_bmp_os2v2_64byte_header.imagemagick.ppm", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bmp);
        const Lumo::Image<Lumo::Rgb<unsigned char>> ours = colour_of(c.bmp), theirs = colour_of(c.reference);
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        for (int y = 0; y < ours.size().y; ++y)
            for (int x = 0; x < ours.size().x; ++x) {
                const Lumo::Rgb<unsigned char> a = ours[y][x], b = theirs[y][x];
                worst = std::max(
                    {worst, std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
            }
        EXPECT_LE(worst, c.tolerance);
    }
}

// Takes the bands and keeps nothing.
struct DiscardingSink : Lumo::BandSink {
    void prepare(const Lumo::Band&, Lumo::ByteBuffer&) override {}
    void deliver(const Lumo::Band&, Lumo::ByteBuffer&) override {}
};

class ShrinkingPgm : public test_support::ScratchDirTest {};

// A raw PGM cut short after it was opened (another process truncating or
// rewriting it in place) fails as a truncated file does, on any number of
// threads, in the band that lacks its rows; the file as it was is read whole.
TEST_F(ShrinkingPgm, ATruncatedFileFailsWithEofInData) {
    const int width = 1000, height = 600;
    const std::string name = path("in.pgm");
    std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int i = 0; i < width * height; ++i)
        pgm += static_cast<char>((i % width / 7 + i / width / 5) % 2 * 150 + i % 13);
    for (const int threads : {1, 8})
        for (const long cut_to : {static_cast<long>(pgm.size()), static_cast<long>(pgm.size() / 2), 20L}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, cut to " + std::to_string(cut_to));
            std::ofstream(name, std::ios::binary) << pgm;
            const std::unique_ptr<Lumo::RowSource> source = Lumo::open_image_file(name);
            ASSERT_EQ(truncate(name.c_str(), cut_to), 0);
            DiscardingSink sink;
            Lumo::PipelineSettings settings;
            settings.threads = threads;
            if (cut_to == static_cast<long>(pgm.size())) {
                EXPECT_NO_THROW(Lumo::run_band_pipeline(*source, sink, settings));
                continue;
            }
            try {
                Lumo::run_band_pipeline(*source, sink, settings);
                ADD_FAILURE() << "read whole";
            } catch (const Lumo::Exceptions::Image_IO::MalformedImage& error) {
                EXPECT_EQ(error.message, "Image input: Error in PNM image: EOF in data.");
            }
        }
}

}  // namespace
