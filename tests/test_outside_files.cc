// Files from two outside tests of the tool (tests/fixtures/outside and
// outside2), through the built tool: what each must give now. Hostile ones
// are refused with one error line, or bounded; broken images are errors;
// damaged ones that still decode keep decoding, with a warning; PNM follows
// netpbm's rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

using test_support::ProcessResult;
using test_support::read_file;
using test_support::run_process;

namespace {

const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/outside/";
const std::string second_fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/outside2/";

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

const Expected second_expected[] = {
    // Sizes whose products overflow 64 bits, P6, 16-bit P6 and PAM.
    {"ppm_wrap_neg.ppm", 1, "PNM image too large: 2147483647 x 2147483647 pixels of 3 bytes", 0},
    {"ppm16_wrap_small.ppm", 1, "PNM image too large: 2147450883 x 1431677609 pixels of 6 bytes", 0},
    {"ppm_hugewh_wrap.ppm", 1, "PNM image too large: 2000000000 x 2000000000 pixels of 3 bytes", 0},
    {"pam_huge_dims.pam", 1, "PNM image too large: 2147483647 x 2147483647 pixels of 8 bytes", 0},
    {"pam_hugewh.pam", 1, "PNM image too large: 2000000000 x 2000000000 pixels of 8 bytes", 0},
    // Valid PNGs of zeros declaring far more than their size stands for.
    {"png_bomb_10000sq.png", 1,
     "PNG image of 10000 x 10000 pixels needs more decoding than a file of 97276 bytes allows", 0},
    {"png_bomb_16383sq.png", 1,
     "PNG image of 16383 x 16383 pixels needs more decoding than a file of 260962 bytes allows", 0},
    {"png_bomb_31000sq.png", 1,
     "PNG image of 31000 x 31000 pixels needs more decoding than a file of 934149 bytes allows", 0},
    {"png_1x20M.png", 1, "PNG image of 1 x 20000000 pixels needs more decoding than a file of 38952 bytes allows",
     0},
    {"png_inter_bomb_30000sq.png", 1,
     "PNG image of 30000 x 30000 pixels needs more decoding than a file of 874877 bytes allows", 0},
    {"png_inter_rgba16_bomb_11000sq.png", 1,
     "PNG image of 11000 x 11000 pixels needs more decoding than a file of 940946 bytes allows", 0},
    // Damaged past the last row: all pixels decode (DamagedFilesWarn... below).
    {"png_ok_gray.png", 0, nullptr, 217},
    {"png_badcrc_idat.png", 0, nullptr, 217},
    {"png_badcrc_single_idat.png", 0, nullptr, 0},
    {"png_badcrc_last_idat.png", 0, nullptr, 0},
    {"png_cut_before_idat_crc.png", 0, nullptr, 238},
    {"png_trailing_bad_idat.png", 0, nullptr, 238},
    {"png_no_iend.png", 0, nullptr, 217},
    {"jpeg_no_eoi.jpg", 0, nullptr, 0},
};

// The warning each damaged file of the second set gives, whole.
const struct {
    const char* file;
    const char* warning;
} second_warnings[] = {
    {"png_badcrc_idat.png", "PNG image: past the last row: invalid chunk checksum"},
    {"png_badcrc_single_idat.png", "PNG image: past the last row: invalid chunk checksum"},
    {"png_badcrc_last_idat.png", "PNG image: past the last row: invalid chunk checksum"},
    {"png_trailing_bad_idat.png", "PNG image: past the last row: invalid chunk checksum"},
    {"png_cut_before_idat_crc.png", "PNG image: the file ends before its end chunk"},
    {"png_no_iend.png", "PNG image: the file ends before its end chunk"},
    {"jpeg_no_eoi.jpg", "JPEG image: Premature end of JPEG file"},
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

using test_support::last_line;

class OutsideFiles : public test_support::ScratchDirTest {
protected:
    // The outcome of `-l` on the file; for a refused one, the same refusal
    // from every output form, which leaves no output behind.
    void replay(const std::string& folder, const Expected& e, bool every_form) {
        SCOPED_TRACE(e.file);
        const ProcessResult r = segcorner({"-l", folder + e.file});
        EXPECT_EQ(r.status, e.status) << r.err;
        if (e.status == 0) {
            EXPECT_EQ(lines(r.out), e.corners);
            return;
        }
        EXPECT_EQ(r.out, "");
        const std::string start = "Error: " + folder + e.file + ": Image input: " + e.refusal;
        ASSERT_GE(r.err.size(), start.size()) << r.err;
        // The error is the last line; libjpeg's and libtiff's warnings may come before it.
        EXPECT_EQ(last_line(r.err).substr(0, start.size()), start);
        if (!every_form) return;
        for (const char* output : {"out.ppm", "out.png", "out.jpg", "out.tif", "out.bmp", "out.webp", "out.eps",
                                   "out.svg", "out.json"}) {
            SCOPED_TRACE(output);
            const ProcessResult form = segcorner({folder + e.file, path(output)});
            EXPECT_EQ(form.status, 1);
            EXPECT_EQ(last_line(form.err), last_line(r.err));
            EXPECT_NE(access(path(output).c_str(), F_OK), 0);
        }
    }
};

TEST_F(OutsideFiles, EachGivesItsExpectedOutcome) {
    for (const Expected& e : expected) replay(fixtures, e, false);
    for (const Expected& e : second_expected) replay(second_fixtures, e, true);
}

// A bomb read from a pipe, whose size is not known from its header, is
// refused as soon as its rows pass what the bytes read so far allow,
// interlaced or not.
TEST_F(OutsideFiles, PngBombsFromAPipeAreRefusedEarly) {
    const struct {
        const char* file;
        const char* refusal;
    } cases[] = {
        {"png_bomb_31000sq.png", "Error: Image input: PNG image of 31000 x 31000 pixels needs more decoding than the "},
        {"png_1x20M.png", "Error: Image input: PNG image of 1 x 20000000 pixels needs more decoding than the "},
        {"png_inter_bomb_30000sq.png",
         "Error: Image input: Interlaced PNG image of 30000 x 30000 pixels needs more memory to decode whole than "
         "the "},
        {"png_inter_rgba16_bomb_11000sq.png",
         "Error: Image input: Interlaced PNG image of 11000 x 11000 pixels needs more memory to decode whole than "
         "the "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ProcessResult r = run_process(
            {"/bin/sh", "-c", "ulimit -t 20; cat \"$1\" | \"$0\" -l", SEGCORNER_BINARY, second_fixtures + c.file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.refusal, 0), 0u) << r.err;
    }
}

// Damaged past the last row, each of the second set says so in one
// warning, and --strict makes it the error, leaving an existing output alone.
TEST_F(OutsideFiles, DamagedFilesOfTheSecondSetWarnAndStrictRefusesThem) {
    for (const auto& w : second_warnings) {
        SCOPED_TRACE(w.file);
        const ProcessResult warned = segcorner({"-l", second_fixtures + w.file});
        EXPECT_EQ(warned.status, 0);
        EXPECT_EQ(warned.err, std::string("Warning: ") + w.warning + "\n");

        const std::string output = path("out.png");
        std::ofstream(output, std::ios::binary) << "precious";
        const ProcessResult strict = segcorner({"--strict", second_fixtures + w.file, output});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, std::string("Error: ") + w.warning + " (refused by --strict)\n");
        EXPECT_EQ(read_file(output), "precious");
    }
    EXPECT_EQ(segcorner({"--strict", "-l", second_fixtures + "png_ok_gray.png"}).err, "");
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

// Each file of the folders has its row above, and no row names a missing file.
// Files of the second set that other tests replay: the error lines' escapes
// (test_cli_messages.cc) and the BMP reproducers
// (test_outside_bmp_and_shrinking_pgm.cc).
const char* const replayed_elsewhere[] = {"pam_control_bytes_in_error.pam", "pam_escape_in_error.pam",
                                          "bmp_os2v2.bmp",
                                          "bmp_os2v2_64byte_header.bmp",
                                          "bmp_rle4_afl_hang5.bmp",
                                          "bmp_rle8_1x40M.bmp",
                                          "bmp_rle8_wide_7190000x7.bmp"};

TEST_F(OutsideFiles, TablesCoverTheFolders) {
    const auto covers = [](const std::string& folder, const Expected* begin, const Expected* end, int elsewhere) {
        SCOPED_TRACE(folder);
        for (const Expected* e = begin; e != end; ++e) EXPECT_FALSE(read_file(folder + e->file).empty()) << e->file;
        const ProcessResult listing = run_process({"/bin/sh", "-c", "ls \"$0\" | grep -v README", folder});
        EXPECT_EQ(lines(listing.out), static_cast<int>(end - begin) + elsewhere);
    };
    for (const char* file : replayed_elsewhere) EXPECT_FALSE(read_file(second_fixtures + file).empty()) << file;
    covers(fixtures, std::begin(expected), std::end(expected), 0);
    covers(second_fixtures, std::begin(second_expected), std::end(second_expected),
           static_cast<int>(std::size(replayed_elsewhere)));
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
