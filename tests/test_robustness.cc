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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "support/files.h"
#include "support/libjpeg_file.h"
#include "support/process.h"

using test_support::ProcessResult;
using test_support::run_process;
using namespace std::string_literals;

using test_support::read_file;

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool address_sanitizer = true;
#else
const bool address_sanitizer = false;
#endif
#else
const bool address_sanitizer = false;
#endif

// The tool under a 10 s CPU limit and a 3 GiB address-space limit (the
// sanitizers reserve far more address space than that, so their builds run
// under the time limit alone). `shell_redirect` is appended to the command,
// for example ">/dev/full"; `pipe_from` feeds standard input through a pipe.
ProcessResult segcorner(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& shell_redirect = "", const std::string& pipe_from = "") {
    std::string script = "ulimit -t 10; ";
    if (!address_sanitizer) script += "ulimit -v 3145728; ";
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

std::string last_line(const std::string& text) {
    const std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end ? end - 1 : 0);
    return text.substr(start == std::string::npos || start >= end ? 0 : start + 1);
}

class Robustness : public test_support::ScratchDirTest {};

// Little-endian fields.
void put16(std::string& s, unsigned v) {
    for (int i = 0; i < 2; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}
void put32(std::string& s, unsigned long v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

std::string bmp(long width, long height, unsigned bits, unsigned long compression = 0, unsigned long offset = 0,
                std::size_t pixel_bytes = 64) {
    const unsigned long palette = bits == 8 ? 1024 : 0;
    std::string s = "BM";
    put32(s, 0);
    put32(s, 0);
    put32(s, offset ? offset : 54 + palette);
    put32(s, 40);
    put32(s, static_cast<unsigned long>(width));
    put32(s, static_cast<unsigned long>(height));
    put16(s, 1);
    put16(s, bits);
    put32(s, compression);
    s.append(20, '\0');
    for (unsigned long i = 0; i < palette; ++i) s += static_cast<char>(i / 4);
    s.append(pixel_bytes, '\x55');
    return s;
}

// A TIFF of one image file directory; entries are (tag, type, count, value)
// with values that fit the entry, followed by `data`.
struct tiff_entry {
    unsigned tag, type;
    unsigned long count, value;
};
std::string tiff(std::vector<tiff_entry> entries, const std::string& data = std::string(64, '\x40')) {
    std::string s = "II*";
    s += '\0';
    put32(s, 8);
    put16(s, static_cast<unsigned>(entries.size()));
    for (const tiff_entry& e : entries) {
        put16(s, e.tag);
        put16(s, e.type);
        put32(s, e.count);
        if (e.type == 3 && e.count == 1) {
            put16(s, static_cast<unsigned>(e.value));
            put16(s, 0);
        } else {
            put32(s, e.value);
        }
    }
    put32(s, 0);
    return s + data;
}
const unsigned SHORT = 3, LONG = 4;
// Where the data of tiff() begins for a directory of n entries.
unsigned long tiff_data(std::size_t n) { return 8 + 2 + 12 * n + 4; }

// A grey TIFF of the given size with one strip at the data.
std::string tiff_grey(unsigned long width, unsigned long height, unsigned photometric = 1, unsigned bits = 8,
                      unsigned long strip_bytes = 64) {
    return tiff({{256, LONG, 1, width},
                 {257, LONG, 1, height},
                 {258, SHORT, 1, bits},
                 {259, SHORT, 1, 1},
                 {262, SHORT, 1, photometric},
                 {273, LONG, 1, tiff_data(9)},
                 {277, SHORT, 1, 1},
                 {278, LONG, 1, height},
                 {279, LONG, 1, strip_bytes}});
}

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
};

std::vector<HostileCase> hostile_cases() {
    jpeg_options progressive_options;
    progressive_options.progressive = true;
    const std::string small_jpeg = jpeg(16, 16, 3, jpeg_options());
    const std::string progressive = jpeg(16, 16, 3, progressive_options);
    std::vector<HostileCase> cases = {
        {"empty", "", "Image input: End of file occured before image."},
        {"big-endian TIFF", "MM\0*\0\0\0\x08"s, "Image input: Unsuppported image type."},
        {"GIF", "GIF89a\x01\0\x01\0"s, "Image input: Unsuppported image type."},
        {"PNG", "\x89PNG\r\n\x1a\n", "Image input: Unsuppported image type."},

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
        {"BMP 32 bits", bmp(4, 4, 32), "Image input: Unsuppported image type."},
        {"BMP compressed", bmp(4, 4, 8, 1), "Image input: Unsuppported image type."},
        {"BMP data offset far away", bmp(4, 4, 24, 0, 0xFFFFFFF0UL), nullptr},
        {"BMP truncated palette", bmp(4, 4, 8).substr(0, 300), nullptr},
        {"BMP truncated rows", bmp(64, 64, 24, 0, 0, 100), nullptr},

        {"JPEG FF only", "\xFF", nullptr},
        {"JPEG not JPEG", "\xFF\x01\x02\x03", nullptr},
        {"JPEG truncated header", small_jpeg.substr(0, 200), nullptr},
        {"JPEG huge baseline, truncated", with_frame_size(small_jpeg, 65500, 65500), nullptr},
        {"JPEG huge progressive", with_frame_size(progressive, 65000, 65000), nullptr},
        {"JPEG zero width", with_frame_size(small_jpeg, 0, 16), nullptr},

        {"TIFF I only", "I", nullptr},
        {"TIFF wrong version", "II+\0\x08\0\0\0"s, nullptr},
        {"TIFF no directory", "II*\0\xFF\xFF\xFF\x0F"s, nullptr},
        {"TIFF directory cut short", tiff_grey(4, 4).substr(0, 40), nullptr},
        {"TIFF largest size", tiff_grey(0xFFFFFFFFUL, 0xFFFFFFFFUL), nullptr},
        {"TIFF width over int", tiff_grey(0x80000000UL, 1), nullptr},
        {"TIFF huge grey", tiff_grey(46000, 46000), nullptr},
        {"TIFF huge palette raster", tiff_grey(30000, 30000, 3), nullptr},
        {"TIFF huge bilevel raster", tiff_grey(60000, 60000, 0, 1), nullptr},
        {"TIFF huge strip", tiff_grey(64, 64, 1, 8, 0xFFFFFFF0UL), nullptr},
        {"TIFF zero size", tiff_grey(0, 0), nullptr},
        {"TIFF bits 0", tiff_grey(4, 4, 1, 0), nullptr},
        {"TIFF bits 255", tiff_grey(4, 4, 1, 255), nullptr},
        {"TIFF strip past the end", tiff_grey(64, 64, 1, 8, 4096), nullptr},
    };
    return cases;
}

// Every hostile file, from a named file and from standard input, with an
// existing output file of each output format that must survive.
TEST_F(Robustness, HostileFilesFailCleanlyAndLeaveTheOutputAlone) {
    const char* outputs[] = {"out.pgm", "out.bmp", "out.jpg", "out.eps", "out.ps", "out.txt"};
    int k = 0;
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        const std::string input = path("input"), output = path(outputs[k++ % 6]);
        write_file(input, c.bytes);
        write_file(output, "precious");

        const ProcessResult named = segcorner({input, output});
        const ProcessResult piped = segcorner({"-l", "-s"}, "", "", input);
        for (const ProcessResult& r : {named, piped}) {
            EXPECT_TRUE(one_error_line(r));
            EXPECT_EQ(r.out, "");
            if (c.message) {
                EXPECT_EQ(last_line(r.err), std::string("Error: ") + c.message + "\n");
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
        const std::string refusal = "Error: Image input: Error in JPEG image: Decoding needs more work than the ";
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

TEST_F(Robustness, TiffNeedsASeekableInput) {
    const std::string input = path("in.tif");
    write_file(input, tiff_grey(4, 4));
    const ProcessResult piped = segcorner({"-l"}, "", "", input);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "Error: Image input: Loading TIFF images requires seekable istream.\n");
    EXPECT_EQ(segcorner({"-l"}, read_file(input)).status, 0);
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
    for (const char* name : {"out.pgm", "out.bmp", "out.jpg", "out.eps", "out.ps", "list.txt"}) {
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

}  // namespace

namespace {

// Every file of the outside test (tests/fixtures/outside, all of 1 MB or
// less) gives the same outcome under a 512 MB address-space limit as without
// it, for the corner list and for the marked image. The sanitizers reserve far
// more address space than that, so their builds skip this.
TEST_F(Robustness, OutsideFilesStayUnder512MB) {
    if (address_sanitizer) GTEST_SKIP() << "address space reserved by the sanitizer";
    const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/outside";
    const auto run = [](const std::string& limit, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -t 20; ulimit -v " + limit + "; exec \"$0\" \"$@\"",
                                         SEGCORNER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv);
    };
    int count = 0;
    for (const std::string& name : files_in(fixtures)) {
        if (name == "README.md") continue;
        SCOPED_TRACE(name);
        const std::string input = fixtures + "/" + name;
        ASSERT_LE(read_file(input).size(), 1000u * 1000u);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-l", input}, std::vector<std::string>{input, path("out.ppm")}}) {
            const ProcessResult bounded = run("524288", args), free = run("unlimited", args);
            EXPECT_EQ(bounded.status, free.status) << bounded.err;
            EXPECT_EQ(bounded.out, free.out);
            EXPECT_EQ(last_line(bounded.err), last_line(free.err));
        }
        ++count;
    }
    EXPECT_GT(count, 0);
}

}  // namespace
