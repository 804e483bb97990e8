// Hostile input and failing output, through the built tool: every failure is
// one "Error: " line and status 1, within bounded time and memory, and never
// touches an existing output file; every failed write is reported.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <webp/encode.h>

#include "lumo/io/image_io.h"
#include "lumo/exceptions.h"
#include "progs/output_sinks.h"
#include "tests/support/whole_image_outputs.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"
#include "tests/support/libjpeg_file.h"
#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"
#include "tests/support/tiff_file.h"

using test_support::ProcessResult;
using test_support::run_process;
using namespace std::string_literals;

using test_support::read_file;

namespace {

using test_support::address_sanitizer;

// The tool under a 10 s CPU limit and a 3 GiB address-space limit (the
// sanitizers reserve far more address space than that, so their builds run
// under the time limit alone). `shell_redirect` is appended to the command,
// for example ">/dev/full"; `pipe_from` feeds standard input through a pipe.
ProcessResult segcorner(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& shell_redirect = "", const std::string& pipe_from = "") {
    std::string script = "ulimit -t 10; ";
    if (!address_sanitizer) script += "ulimit -v 3145728; export MALLOC_ARENA_MAX=2; ";
    script += pipe_from.empty() ? "exec \"$0\" \"$@\"" : "cat '" + pipe_from + "' | \"$0\" \"$@\"";
    script += " " + shell_redirect;
    std::vector<std::string> argv = {"/bin/sh", "-c", script, SEGCORNER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, input);
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

// Status 1 and exactly one "Error: " line, the last one; libjpeg's and
// libtiff's warnings may come before it.
::testing::AssertionResult one_error_line(const ProcessResult& r) {
    if (r.status != 1) return ::testing::AssertionFailure() << "status " << r.status << ", stderr: " << r.err;
    std::istringstream lines(r.err);
    int errors = 0;
    std::string line, last;
    while (std::getline(lines, line)) {
        errors += line.rfind("Error", 0) == 0;
        last = line;
    }
    if (errors != 1 || last.rfind("Error: ", 0) != 0 || r.err.back() != '\n')
        return ::testing::AssertionFailure() << "stderr: " << r.err;
    return ::testing::AssertionSuccess();
}

using test_support::last_line;

class Robustness : public test_support::ScratchDirTest {};

// A BMP whose size and offset fields are 0 unless given, with the identity
// palette for 8 bits and `pixel_bytes` bytes of 0x55.
std::string bmp(long width, long height, unsigned bits, unsigned long compression = 0, unsigned long offset = 0,
                std::size_t pixel_bytes = 64) {
    test_support::bmp_file f;
    f.width = static_cast<std::int32_t>(width);
    f.height = static_cast<std::int32_t>(height);
    f.bits = bits;
    f.compression = static_cast<std::uint32_t>(compression);
    f.file_size = 0;
    f.image_size = 0;
    f.resolution = 0;
    if (offset) f.data_offset = static_cast<long long>(offset);
    if (bits == 8) f.palette = test_support::bmp_grey_palette(256);
    f.pixels = std::string(pixel_bytes, '\x55');
    return f.bytes();
}

using test_support::tiff_grey_file;

// A JPEG made by libjpeg, baseline, progressive or arithmetic-coded, of a
// gradient or of noise (which hardly compresses).
struct jpeg_options {
    bool progressive = false;
    bool arithmetic = false;
    bool noise = false;
};
std::string jpeg(int width, int height, int components, jpeg_options options) {
    unsigned state = 12345;
    const size_t row_bytes = static_cast<size_t>(width) * components;
    return test_support::libjpeg_file(
        width, height, components, components == 3 ? JCS_RGB : JCS_GRAYSCALE,
        [&](jpeg_compress_struct& c) {
            if (options.progressive) jpeg_simple_progression(&c);
            c.arith_code = options.arithmetic ? TRUE : FALSE;
            if (options.noise) jpeg_set_quality(&c, 90, TRUE);
        },
        [&](int y, unsigned char* row) {
            for (size_t x = 0; x < row_bytes; ++x)
                row[x] = static_cast<unsigned char>(options.noise ? (state = state * 1103515245u + 12345u) >> 23
                                                                  : x * 7 + static_cast<unsigned>(y) * 3);
        });
}

// The same JPEG claiming another size in its frame header.
std::string with_frame_size(std::string file, unsigned width, unsigned height) {
    const auto is_frame = [](unsigned char m) { return m == 0xC0 || m == 0xC2 || m == 0xC9 || m == 0xCA; };
    for (std::size_t i = 0; i + 9 < file.size(); ++i)
        if (static_cast<unsigned char>(file[i]) == 0xFF && is_frame(static_cast<unsigned char>(file[i + 1]))) {
            file[i + 5] = static_cast<char>(height >> 8);
            file[i + 6] = static_cast<char>(height & 0xFF);
            file[i + 7] = static_cast<char>(width >> 8);
            file[i + 8] = static_cast<char>(width & 0xFF);
            return file;
        }
    return file;
}

struct HostileCase {
    const char* name;
    std::string bytes;
    const char* message;  // the error text after "Error: ", or nullptr for any
    bool fails_in_data = false;  // refused only once rows have been decoded
};

// The formats read since BMP went beyond 8 and 24 bits: a valid file of
// each cut short at several places, then files that declare far more than
// they hold, bogus palettes and masks, runs past the image.
void append_format_cases(std::vector<HostileCase>& cases) {
    const auto truncations = [&cases](const char* format, const std::string& file) {
        static std::deque<std::string> names;  // the cases keep pointers to them
        for (int percent : {5, 30, 60, 95}) {
            names.push_back(std::string(format) + " cut at " + std::to_string(percent) + "%");
            cases.push_back({nullptr, file.substr(0, file.size() * percent / 100), nullptr});
        }
        for (std::size_t i = cases.size() - 4, k = names.size() - 4; i < cases.size(); ++i, ++k)
            cases[i].name = names[k].c_str();
    };

    test_support::bmp_file rle;
    rle.bits = 4;
    rle.compression = 2;
    rle.width = 40;
    rle.height = 30;
    rle.palette = test_support::bmp_grey_palette(16);
    for (int y = 0; y < 30; ++y) rle.pixels += "\x14\x12\x00\x05\x12\x34\x50\x00\x00\x00"s;
    rle.pixels += "\x00\x01"s;
    test_support::bmp_file masks;
    masks.bits = 32;
    masks.compression = 3;
    masks.width = 20;
    masks.height = 20;
    masks.masks = {0xFF0000, 0xFF00, 0xFF};
    masks.pixels = std::string(1600, '\x42');
    truncations("BMP RLE4", rle.bytes());
    truncations("BMP 32-bit masks", masks.bytes());

    test_support::png_file png;
    png.width = 60;
    png.height = 40;
    png.colour_type = 6;
    png.interlaced = true;
    truncations("PNG", png.bytes());
    test_support::png_file huge_png;
    huge_png.width = 46000;
    huge_png.height = 46000;
    test_support::png_file palette_png = png;
    palette_png.colour_type = 3;
    palette_png.interlaced = false;
    palette_png.palette = "\x10\x20\x30"s;
    palette_png.sample = [](std::uint32_t x, std::uint32_t, unsigned) { return x % 3; };
    test_support::png_file bad_crc = png;
    std::string bad_crc_file = bad_crc.bytes();
    bad_crc_file[30] ^= 0x40;

    std::ostringstream lossless;
    {
        std::vector<unsigned char> rgb(48 * 32 * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 % 251);
        std::uint8_t* out = nullptr;
        const std::size_t size = WebPEncodeRGB(rgb.data(), 48, 32, 48 * 3, 50, &out);
        truncations("WebP lossy", std::string(reinterpret_cast<char*>(out), size));
        WebPFree(out);
        const std::size_t lossless_size = WebPEncodeLosslessRGB(rgb.data(), 48, 32, 48 * 3, &out);
        truncations("WebP lossless", std::string(reinterpret_cast<char*>(out), lossless_size));
        WebPFree(out);
    }
    // A lossless bitstream header of 16383 x 16383 pixels and nothing more.
    const std::string huge_webp = "RIFF\x12\0\0\0WEBPVP8L\x05\0\0\0\x2f\xfe\xbf\xff\x0f\0"s;
    const std::string animated_webp = "RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\x02\0\0\0\x0f\0\0\x0f\0\0ANIM"s;

    const std::vector<HostileCase> more = {
        {"BMP JPEG inside", bmp(4, 4, 24, 4), "Image input: BMP compression 4 (JPEG) is not supported"},
        {"BMP RLE8 with 24 bits", bmp(4, 4, 24, 1),
         "Image input: BMP compression 1 (RLE8) with 24 bits per pixel is not supported"},
        {"BMP bit fields not one run", [] {
             test_support::bmp_file f;
             f.bits = 16, f.compression = 3, f.masks = {0xF800, 0x0550, 0x001F}, f.pixels = std::string(4, '\0');
             return f.bytes();
         }(), "Image input: BMP green mask 0x550 (bits not next to each other) is not supported"},
        {"BMP RLE delta past the top", [] {
             test_support::bmp_file f;
             f.compression = 1, f.width = 4, f.height = 4, f.palette = test_support::bmp_grey_palette(256);
             f.pixels = "\x00\x02\x00\x09\x00\x01"s;
             return f.bytes();
         }(), "Image input: BMP RLE delta of 0, 9 at column 0 of stored row 0 moves past the last row of the 4 x 4 image"},
        {"BMP RLE huge, no end marker", [] {
             test_support::bmp_file f;
             f.compression = 1, f.width = 30000, f.height = 30000, f.palette = test_support::bmp_grey_palette(256);
             f.pixels = "\x10\x01\x00\x00"s;
             return f.bytes();
         }(), "Image input: BMP file ends inside its RLE data"},
        {"BMP index past a short palette", [] {
             test_support::bmp_file f;
             f.width = 4, f.colours_used = 2, f.palette = test_support::bmp_grey_palette(2);
             f.pixels = "\x00\x01\x05\x00"s;
             return f.bytes();
         }(), "Image input: BMP pixel index 5 is past the palette of 2 colours"},
        {"BMP OS/2 huge", [] {
             test_support::bmp_file f;
             f.info_size = 12, f.bits = 24, f.width = 65535, f.height = 65535, f.pixels = "abc";
             return f.bytes();
         }(), nullptr},

        {"PNG huge, little data", huge_png.header() + test_support::png_chunk("IDAT", "\x78\x9c\x63\x00\x00"s), nullptr},
        {"PNG huge interlaced, no data", [] {
             test_support::png_file f;
             f.width = 30000, f.height = 30000, f.bit_depth = 16, f.colour_type = 6, f.interlaced = true;
             return f.header();
         }(), nullptr},
        {"PNG index past the palette", palette_png.bytes(),
         "Image input: Error in PNG image: pixel index 1 is past the palette of 1 colours"},
        {"PNG bad header checksum", bad_crc_file, "Image input: Error in PNG image: invalid chunk checksum"},
        {"PNG zero width", [] {
             test_support::png_file f;
             f.width = 0;
             return f.header();
         }(), nullptr},

        {"WebP RIFF only", "RIFF", "Image input: Error in WebP image: the file ends early"},
        {"WebP RIFF of another kind", "RIFF\x04\0\0\0WAVE"s,
         "Image input: Error in WebP image: not a WebP file (a WebP file starts with RIFF and WEBP)"},
        {"WebP huge lossless, no data", huge_webp,
         "Image input: Error in WebP image: an image of 16383 x 16383 pixels is too large for a file of 26 bytes"},
        {"WebP RIFF size beyond the data", "RIFF\xff\xff\xff\xffWEBPVP8 "s, nullptr},
        {"WebP animated", animated_webp, "Image input: Error in WebP image: animated WebP files are not supported"},

        {"TIFF big-endian huge grey", tiff_grey_file(46000, 46000, 1, 8, 64, true), nullptr},
        {"TIFF big-endian cut short", tiff_grey_file(4, 4, 1, 8, 64, true).substr(0, 60), nullptr},
    };
    cases.insert(cases.end(), more.begin(), more.end());
}

std::vector<HostileCase> hostile_cases() {
    jpeg_options progressive_options;
    progressive_options.progressive = true;
    const std::string small_jpeg = jpeg(16, 16, 3, jpeg_options());
    const std::string progressive = jpeg(16, 16, 3, progressive_options);
    std::vector<HostileCase> cases = {
        {"empty", "", "Image input: End of file occurred before image."},
        {"big-endian TIFF, no directory", "MM\0*\0\0\0\x08"s, nullptr},
        {"PSD", "8BPS\x01\0\x01\0"s, "Image input: Unsupported image type."},
        {"PNG signature only", "\x89PNG\r\n\x1a\n", "Image input: Error in PNG image: the file ends early"},

        {"PNM magic only", "P", "Image input: Error in PNM image: EOF in header."},
        {"PNM wrong magic", "P8 1 1 255\n", "Image input: Error in PNM image: Not a PNM."},
        {"PNM width 0", "P5 0 5 255\n", "Image input: Error in PNM image: Bad size specified."},
        {"PNM negative height", "P5 5 -1 255\n", "Image input: Error in PNM image: Bad size specified."},
        {"PNM width overflows int", "P5 99999999999 1 255\n", nullptr},
        {"PNM maxval too large", "P5 5 5 70000\n", "Image input: Error in PNM image: Invalid colour MAXVAL."},
        {"PNM largest size", "P5 2147483647 2147483647 255\n", nullptr},
        {"PNM 16-bit colour overflow", "P6 30000 20000 65535\n", nullptr},
        {"PNM huge raw, 5 bytes", "P5 46000 46000 255\n12345", nullptr},
        {"PNM huge text, 3 samples", "P2 40000 40000 255\n1 2 3", nullptr},
        {"PNM huge colour, 5 bytes", "P6 20000 30000 255\nabcde", nullptr},
        {"PNM truncated rows", "P5 4 4 255\n0123456789", "Image input: Error in PNM image: EOF in data."},

        {"BMP B only", "B", nullptr},
        {"BMP wrong magic", "BX" + std::string(60, '\0'), "Image input: BMP files must start with 'BM'"},
        {"BMP truncated header", bmp(4, 4, 24).substr(0, 20), nullptr},
        {"BMP largest size", bmp(0x7FFFFFFF, 0x7FFFFFFF, 24), nullptr},
        {"BMP height INT_MIN", bmp(4, -2147483647L - 1, 24), nullptr},
        {"BMP zero width", bmp(0, 4, 24), nullptr},
        {"BMP huge, few rows", bmp(40000, -40000, 8), nullptr},
        {"BMP 12 bits", bmp(4, 4, 12), "Image input: BMP with 12 bits per pixel is not supported"},
        {"BMP RLE8 runs past the edge, no end", bmp(4, 4, 8, 1), "Image input: BMP file ends inside its RLE data"},
        {"BMP data offset far away", bmp(4, 4, 24, 0, 0xFFFFFFF0UL), nullptr},
        {"BMP truncated palette", bmp(4, 4, 8).substr(0, 300), nullptr},
        {"BMP truncated rows", bmp(64, 64, 24, 0, 0, 100), nullptr},

        {"JPEG FF only", "\xFF", nullptr},
        {"JPEG not JPEG", "\xFF\x01\x02\x03", nullptr},
        {"JPEG truncated header", small_jpeg.substr(0, 200), nullptr},
        {"JPEG huge baseline, truncated", with_frame_size(small_jpeg, 65500, 65500), nullptr, true},
        {"JPEG huge progressive", with_frame_size(progressive, 65000, 65000), nullptr},
        {"JPEG zero width", with_frame_size(small_jpeg, 0, 16), nullptr},

        {"TIFF I only", "I", nullptr},
        {"TIFF wrong version", "II+\0\x08\0\0\0"s, nullptr},
        {"TIFF no directory", "II*\0\xFF\xFF\xFF\x0F"s, nullptr},
        {"TIFF directory cut short", tiff_grey_file(4, 4).substr(0, 40), nullptr},
        {"TIFF largest size", tiff_grey_file(0xFFFFFFFFUL, 0xFFFFFFFFUL), nullptr},
        {"TIFF width over int", tiff_grey_file(0x80000000UL, 1), nullptr},
        {"TIFF huge grey", tiff_grey_file(46000, 46000), nullptr},
        {"TIFF huge palette raster", tiff_grey_file(30000, 30000, 3), nullptr},
        {"TIFF huge bilevel raster", tiff_grey_file(60000, 60000, 0, 1), nullptr},
        {"TIFF huge strip", tiff_grey_file(64, 64, 1, 8, 0xFFFFFFF0UL), nullptr},
        {"TIFF zero size", tiff_grey_file(0, 0), nullptr},
        {"TIFF bits 0", tiff_grey_file(4, 4, 1, 0), nullptr},
        {"TIFF bits 255", tiff_grey_file(4, 4, 1, 255), nullptr},
        {"TIFF strip past the end", tiff_grey_file(64, 64, 1, 8, 4096), nullptr},
    };
    append_format_cases(cases);
    return cases;
}

// Every hostile file, from a named file and from standard input, with an
// existing output file of each output format that must survive.
TEST_F(Robustness, HostileFilesFailCleanlyAndLeaveTheOutputAlone) {
    const char* outputs[] = {"out.pgm", "out.bmp", "out.jpg", "out.eps", "out.ps",
                             "out.csv", "out.png", "out.tif", "out.webp"};
    int k = 0;
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        const std::string input = path("input"), output = path(outputs[k++ % 9]);
        write_file(input, c.bytes);
        write_file(output, "precious");

        const ProcessResult named = segcorner({input, output});
        const ProcessResult piped = segcorner({"-l", "-s"}, "", "", input);
        // A named input is named in its error.
        for (const auto& [r, name] : {std::pair(named, input + ": "), std::pair(piped, std::string())}) {
            EXPECT_TRUE(one_error_line(r));
            EXPECT_EQ(r.out, "");
            if (c.message) {
                EXPECT_EQ(last_line(r.err), "Error: " + name + c.message + "\n");
            }
        }
        EXPECT_EQ(read_file(output), "precious");
    }
}

// Files that once crashed the tool, hung it or broke its reporting; each
// must now be refused with one error line.
TEST_F(Robustness, HostileFixturesFailCleanly) {
    const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/hostile";
    const std::string output = path("out.pgm");
    int count = 0;
    for (const std::string& name : files_in(fixtures)) {
        SCOPED_TRACE(name);
        write_file(output, "precious");
        const ProcessResult r = segcorner({fixtures + "/" + name, output});
        EXPECT_TRUE(one_error_line(r));
        EXPECT_EQ(read_file(output), "precious");
        ++count;
    }
    EXPECT_GT(count, 0);
}

// A file of about 1 MB that declares a far larger image decodes no more
// than its budget allows, even where libjpeg would make up the rows.
TEST_F(Robustness, JpegDecodesNoMoreThanItsDataCanStandFor) {
    jpeg_options noise;
    noise.noise = true;
    jpeg_options arithmetic_noise = noise;
    arithmetic_noise.arithmetic = true;
    const std::string files[] = {
        with_frame_size(jpeg(1100, 1100, 1, noise), 30000, 30000),
        with_frame_size(jpeg(320, 320, 1, arithmetic_noise), 8192, 8192),
    };
    for (const std::string& file : files) {
        write_file(path("in.jpg"), file);
        const ProcessResult r = segcorner({"-l", path("in.jpg")});
        EXPECT_TRUE(one_error_line(r));
        const std::string refusal =
            "Error: " + path("in.jpg") + ": Image input: Error in JPEG image: Decoding needs more work than the ";
        EXPECT_EQ(last_line(r.err).substr(0, refusal.size()), refusal);
    }
}

// Peak resident memory of the tool reading `input` through a pipe, in MB.
long piped_peak_megabytes(const std::vector<std::string>& args, const std::string& input) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[1]);
        dup2(fds[0], 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv = {const_cast<char*>(SEGCORNER_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[0]);
    signal(SIGPIPE, SIG_IGN);
    (void)!write(fds[1], input.data(), input.size());
    close(fds[1]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss / 1024;
}

// From a pipe the declared size cannot be checked against the data, so the
// image and the row buffers are allocated untouched and filled as rows arrive.
TEST_F(Robustness, PipedHugeDeclaredSizeCostsNoMemoryBeforeTheData) {
    const std::string files[] = {bmp(1000000000, 1, 8), bmp(300000000, 2, 24), "P5 1000000000 2 255\n12345"s};
    // The sanitizer marks an eighth of every allocation in its shadow memory.
    const long bound = address_sanitizer ? 400 : 200;
    for (const std::string& file : files) EXPECT_LT(piped_peak_megabytes({"-l"}, file), bound);
}

TEST_F(Robustness, DirectoryAsInputIsAnOpenError) {
    const ProcessResult r = segcorner({"-l", dir});
    EXPECT_TRUE(one_error_line(r));
    EXPECT_EQ(r.err, "Error: Opening file: " + dir + " (for reading): Is a directory\n");
}

// TIFF from a pipe is read into memory and decodes as the file does.
TEST_F(Robustness, TiffFromAPipeAsFromAFile) {
    const std::string input = path("in.tif");
    write_file(input, tiff_grey_file(4, 4));
    const ProcessResult piped = segcorner({"-l"}, "", "", input);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(segcorner({"-l", input}).out, piped.out);
}

// A readable image that the JPEG writer refuses (wider than libjpeg codes)
// must leave an existing output file as it was.
TEST_F(Robustness, RefusedOutputLeavesTheFileAlone) {
    const std::string input = path("wide.pgm"), output = path("out.jpg");
    write_file(input, "P5 65501 8 255\n" + std::string(65501 * 8, '\x80'));
    write_file(output, "precious");
    const ProcessResult r = segcorner({input, output});
    EXPECT_TRUE(one_error_line(r));
    EXPECT_EQ(r.err, "Error: Error writing JPEG: Maximum supported image dimension is 65500 pixels\n");
    EXPECT_EQ(read_file(output), "precious");
}

// A full device, in every output form, named or as standard output.
TEST_F(Robustness, FailedWritesAreReportedForEveryOutput) {
    const std::string input = std::string(SOURCE_DIR) + "/samples/rocket.pgm";
    for (const char* name : {"out.pgm", "out.bmp", "out.jpg", "out.eps", "out.ps", "out.png", "out.tif", "out.webp",
                             "list.txt"}) {
        SCOPED_TRACE(name);
        const std::string output = path(name);
        ASSERT_EQ(symlink("/dev/full", output.c_str()), 0);
        std::vector<std::string> args = {input, output};
        if (std::string(name) == "list.txt") args.insert(args.begin(), "-l");
        const ProcessResult r = segcorner(args);
        EXPECT_TRUE(one_error_line(r));
        EXPECT_EQ(r.err, "Error: Error writing " + output + ": No space left on device\n");
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-l", input},
                                                  std::vector<std::string>{input}}) {
        const ProcessResult r = segcorner(args, "", ">/dev/full");
        EXPECT_TRUE(one_error_line(r));
        EXPECT_EQ(r.err, "Error: Error writing standard output: No space left on device\n");
    }
}

// The streaming path (in a child process of the test) on every hostile file,
// as the list and as the marked PNM, on 1 and 4 threads, under the tool's
// limits: a library error with a message. Bands that complete before the
// data fails may have been written (the tool's named outputs are atomic, so
// an existing file never sees them); a refusal from the headers writes
// nothing.
TEST_F(Robustness, HostileFilesFailCleanlyOnTheStreamingPath) {
    for (const HostileCase& c : hostile_cases())
        for (const bool list : {true, false})
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(std::string(c.name) + (list ? ", list, " : ", marked, ") + std::to_string(threads));
                const pid_t child = fork();
                if (child == 0) {
                    const rlimit seconds{10, 10}, bytes{3L << 30, 3L << 30};
                    setrlimit(RLIMIT_CPU, &seconds);
                    if (!address_sanitizer) setrlimit(RLIMIT_AS, &bytes);
                    OutputRequest request;
                    request.form = list ? OutputForm::List : OutputForm::MarkedImage;
                    request.output_name = "out.pgm";
                    request.threads = threads;
                    std::istringstream in(c.bytes);
                    std::ostringstream out;
                    try {
                        write_output(request, *Lumo::open_image_reader(in), out);
                    } catch (const Lumo::Exceptions::All& error) {
                        _exit(error.message.empty() ? 3 : out.str().empty() || c.fails_in_data ? 0 : 4);
                    } catch (...) {
                        _exit(2);
                    }
                    _exit(1);
                }
                int status = -1;
                waitpid(child, &status, 0);
                EXPECT_TRUE(WIFEXITED(status));
                // 1: accepted, 2: not a library error, 3: no message, 4: output written.
                EXPECT_EQ(WEXITSTATUS(status), 0);
            }
}

}  // namespace

namespace {

// Every file of the outside tests (tests/fixtures/outside and outside2, all
// of 1 MB or less) gives the same outcome under a 512 MB address-space limit
// as without it, for the corner list, the JSON table and the marked image in
// every format and the SVG. The sanitizers reserve far
// more address space than that, so their builds skip this.
TEST_F(Robustness, OutsideFilesStayUnder512MB) {
    if (address_sanitizer) GTEST_SKIP() << "address space reserved by the sanitizer";
    const auto run = [](const std::string& limit, const std::vector<std::string>& args) {
        // A heap per thread would reserve 64 MB of address space each.
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         "ulimit -t 20; ulimit -v " + limit +
                                             "; export MALLOC_ARENA_MAX=2; exec \"$0\" \"$@\"",
                                         SEGCORNER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv);
    };
    int count = 0;
    for (const char* folder : {"outside", "outside2"}) {
        const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/" + folder;
        for (const std::string& name : files_in(fixtures)) {
            if (name == "README.md") continue;
            SCOPED_TRACE(name);
            const std::string input = fixtures + "/" + name;
            ASSERT_LE(read_file(input).size(), 1000u * 1000u);
            std::vector<std::vector<std::string>> forms = {{"-l", input}, {"-f", "json", input, "-"}};
            for (const char* output : {"out.ppm", "out.png", "out.jpg", "out.tif", "out.bmp", "out.webp", "out.eps",
                                       "out.svg"})
                forms.push_back({input, path(output)});
            for (const std::vector<std::string>& args : forms) {
                SCOPED_TRACE(args[args.size() - 1]);
                const ProcessResult bounded = run("524288", args), free = run("unlimited", args);
                EXPECT_EQ(bounded.status, free.status) << bounded.err;
                EXPECT_EQ(bounded.out, free.out);
                EXPECT_EQ(last_line(bounded.err), last_line(free.err));
            }
            ++count;
        }
    }
    EXPECT_GT(count, 0);
}

// A TIFF through a pipe is held in memory up to 1 GiB: one past that is
// refused as documented, and the refusal fits an address space not much
// larger than the cap (holding it in a block that doubles took 2 GiB).
TEST_F(Robustness, TiffPipePastTheCapIsRefusedWithinTheCap) {
    if (address_sanitizer) GTEST_SKIP() << "address space reserved by the sanitizer";
    const std::string tiff = path("small.tif");
    write_file(tiff, tiff_grey_file(16, 16));
    const ProcessResult r = run_process({"/bin/sh", "-c",
                                         "ulimit -t 20; ulimit -v 1400000; export MALLOC_ARENA_MAX=2; "
                                         "(cat \"$1\"; head -c 1100M /dev/zero) | \"$0\" -l",
                                         SEGCORNER_BINARY, tiff});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Error: Image input: TIFF read from a pipe or terminal is held in memory, at most 1073741824 bytes "
              "(1 GiB); this one is larger\n");
}

}  // namespace
