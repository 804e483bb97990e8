// Files from an outside test of the tool (tests/fixtures/outside), through the
// built tool: what each must give now. Hostile ones are refused with one
// error line, or bounded; broken images are errors; damaged ones that still
// decode keep decoding; PNM follows netpbm's rules.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

using test_support::ProcessResult;
using test_support::read_file;
using test_support::run_process;

namespace {

const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/outside/";

struct Expected {
    const char* file;
    int status;
    // Status 1: the start of the one error line, after "Error: Image input: ".
    // Status 0: the number of corners `-l` lists.
    const char* refusal;
    int corners;
};

const Expected expected[] = {
    // Progressive files of about 1000 scans: refused as soon as their work passes the budget.
    {"jpeg_arith_1000_scans.jpg", 1, "Error in JPEG image: Decoding needs more work than the ", 0},
    {"jpeg_huff_1000_scans.jpg", 1, "Error in JPEG image: Decoding needs more work than the ", 0},
    {"jpeg_arith_1001_scans.jpg", 1, "Error in JPEG image: Decoding needs more work than the ", 0},
    {"jpeg_arith_4000_refused_late.jpg", 1, "Error in JPEG image: Decoding needs more work than the ", 0},
    // One JPEG strip of 99 progressive scans, counted before libtiff decodes it.
    {"tiff_jpeg_strip_99_scans.tif", 1,
     "TIFF image's JPEG data needs more decoding work than a file of 1456 bytes allows (99 scans in 1 of 1 strips).",
     0},
    // Under 1 MB declaring 256 and 164 Mpixel.
    {"jpeg_flat_16000x15984.jpg", 1, "Error in JPEG image: Decoding needs more work than the ", 0},
    {"jpeg_progressive_12800.jpg", 1, "Error in JPEG image: Decoding needs more work than the ", 0},
    // Corner-dense, within the TIFF reader's limits.
    {"tiff_corner_dense_7000x7000.tif", 0, nullptr, 12232506},
    // No scan data is no image; data cut short or damaged decodes as far as it goes.
    {"jpeg_no_scan_data_4000x4000.jpg", 1, "Error in JPEG image: The first scan has no data", 0},
    {"jpeg_complete_669.jpg", 0, nullptr, 0},
    {"jpeg_truncated_650_of_669.jpg", 0, nullptr, 9},
    {"jpeg_corrupt_huffman.jpg", 0, nullptr, 29},
    // Without its colour map a palette image has no colours.
    {"tiff_palette_colormap_truncated.tif", 1, "TIFF palette image has no readable colour map.", 0},
    // Samples scaled from maxval; plain PBM bits without separators.
    {"pnm_maxval15.pgm", 0, nullptr, 13},
    {"pnm_maxval255_same_image.pgm", 0, nullptr, 16},
    {"pnm_maxval1_white.pgm", 0, nullptr, 0},
    {"pbm_plain_no_separators.pbm", 0, nullptr, 0},
};

ProcessResult segcorner(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -t 20; exec \"$0\" \"$@\"", SEGCORNER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

int lines(const std::string& text) {
    int count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

class OutsideFiles : public test_support::ScratchDirTest {};

TEST_F(OutsideFiles, EachGivesItsExpectedOutcome) {
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        const ProcessResult r = segcorner({"-l", fixtures + e.file});
        EXPECT_EQ(r.status, e.status) << r.err;
        if (e.status == 0) {
            EXPECT_EQ(lines(r.out), e.corners);
            continue;
        }
        EXPECT_EQ(r.out, "");
        const std::string start = "Error: " + fixtures + e.file + ": Image input: " + e.refusal;
        ASSERT_GE(r.err.size(), start.size()) << r.err;
        // The error is the last line; libjpeg's and libtiff's warnings may come before it.
        const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
        const std::string line = r.err.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(line.substr(0, start.size()), start);
    }
}

// Damaged JPEGs that decode say so in one warning line each, and --strict
// makes the first one the error of the run, leaving an existing output alone.
TEST_F(OutsideFiles, DamagedJpegsWarnAndStrictRefusesThem) {
    for (const char* file : {"jpeg_truncated_650_of_669.jpg", "jpeg_corrupt_huffman.jpg"}) {
        SCOPED_TRACE(file);
        const ProcessResult warned = segcorner({"-l", fixtures + file});
        EXPECT_EQ(warned.status, 0);
        EXPECT_EQ(warned.err.rfind("Warning: JPEG image: ", 0), 0u) << warned.err;
        EXPECT_EQ(lines(warned.err), 1);
        EXPECT_EQ(segcorner({"-q", "-l", fixtures + file}).err, "");

        const std::string output = path("out.ppm");
        std::ofstream(output, std::ios::binary) << "precious";
        const ProcessResult strict = segcorner({"--strict", fixtures + file, output});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(lines(strict.err), 1);
        EXPECT_EQ(strict.err.rfind("Error: JPEG image: ", 0), 0u) << strict.err;
        EXPECT_NE(strict.err.find("(refused by --strict)"), std::string::npos) << strict.err;
        EXPECT_EQ(read_file(output), "precious");
    }
}

// Each file of the folder has its row above, and no row names a missing file.
TEST_F(OutsideFiles, TableCoversTheFolder) {
    for (const Expected& e : expected) EXPECT_FALSE(read_file(fixtures + e.file).empty()) << e.file;
    const ProcessResult listing = run_process({"/bin/sh", "-c", "ls \"$0\" | grep -v README", fixtures});
    EXPECT_EQ(lines(listing.out), static_cast<int>(sizeof expected / sizeof expected[0]));
}

// The pixels themselves: white at maxval 1, and a plain PBM whose bits touch.
TEST_F(OutsideFiles, PnmPixelsFollowNetpbm) {
    const struct {
        const char* file;
        std::string pixels;  // the raw PPM's samples after its header
    } cases[] = {
        {"pnm_maxval1_white.pgm", "\xFF\xFF\xFF"},
        {"pbm_plain_no_separators.pbm", std::string("\xFF\xFF\xFF\0\0\0\xFF\xFF\xFF\0\0\0"
                                                    "\0\0\0\xFF\xFF\xFF\0\0\0\xFF\xFF\xFF",
                                                    24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string output = path("out.ppm");
        ASSERT_EQ(segcorner({fixtures + c.file, output}).status, 0);
        const std::string written = read_file(output);
        ASSERT_GE(written.size(), c.pixels.size());
        EXPECT_EQ(written.substr(written.size() - c.pixels.size()), c.pixels);
    }
}

}  // namespace
