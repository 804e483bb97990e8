// The command line run as a real process: options, messages, exit status,
// the corner list and the handling of input and output files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "lumo/detect/fast_corner.h"
#include "lumo/io/image_io.h"
#include "support/files.h"
#include "support/process.h"

using test_support::ProcessResult;
using test_support::run_process;

using test_support::read_file;

namespace {

const std::string sample = std::string(SOURCE_DIR) + "/samples/rocket.pgm";

ProcessResult segcorner(std::vector<std::string> args, const std::string& input = "",
                        const std::string& working_dir = "") {
    args.insert(args.begin(), SEGCORNER_BINARY);
    return run_process(args, input, working_dir);
}

bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh scratch directory per test.
class Cli : public test_support::ScratchDirTest {};

std::string expected_corners(int n, int threshold) {
    std::ifstream in(sample, std::ios::binary);
    Lumo::Image<unsigned char> image;
    Lumo::img_load(image, in);
    std::vector<Lumo::ImageRef> corners;
    Lumo::segment_test(n, image, corners, threshold);
    std::ostringstream out;
    for (const auto& c : corners) out << c.x << ' ' << c.y << '\n';
    return out.str();
}

TEST_F(Cli, HelpText) {
    const ProcessResult r = segcorner({"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.back(), '\n');
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "segcorner: perform FAST feature detection on an image.");
    EXPECT_EQ(lines[14], "segcorner [ -hlnsbt ] [input_image [output_file]]");
    EXPECT_EQ(lines[31], "segcorner picture.jpg detected_corners.jpg");
    for (int i = 18; i <= 25; ++i) {
        // The option column is padded to 19 characters.
        ASSERT_GT(lines[i].size(), 19u);
        EXPECT_EQ(lines[i][18], ' ') << lines[i];
        EXPECT_NE(lines[i][19], ' ') << lines[i];
    }
    for (int blank : {1, 3, 6, 11, 13, 15, 17, 26, 28, 30}) EXPECT_EQ(lines[blank], "") << blank;
}

TEST_F(Cli, CitationRecords) {
    const ProcessResult r = segcorner({"-b"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 11u + 1 + 9);
    EXPECT_EQ(lines[0].rfind("@inproceedings{", 0), 0u);
    EXPECT_EQ(lines[10], "}");
    EXPECT_EQ(lines[11], "");
    EXPECT_EQ(lines[12].rfind("@inproceedings{", 0), 0u);
    EXPECT_EQ(lines.back(), "}");
    const char* first[] = {"title", "author", "year", "month", "pages", "volume", "booktitle", "notes", "url"};
    for (int i = 0; i < 9; ++i) {
        std::string field = std::string("    ") + first[i];
        field.resize(16, ' ');
        EXPECT_EQ(lines[1 + i].rfind(field + "=    \"", 0), 0u) << lines[1 + i];
        EXPECT_EQ(lines[1 + i].back(), i == 8 ? '"' : ',');
    }
}

TEST_F(Cli, OptionErrors) {
    const std::string range = "Error, n must be between 7 and 12.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-n", "13", "in", "out"}, range},
        {{"-n", "6"}, range},
        {{"-n", "abc"}, range},
        {{"-t"}, "Error: -t is not a valid option\n"},
        {{"-l", "-n"}, "Error: -n is not a valid option\n"},
        {{"-x", "-h"}, "Error: -x is not a valid option\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = segcorner(c.args, "", dir);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(exists(path("out")));
    const ProcessResult help = segcorner({"-h", "-x"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(lines_of(help.out).size(), 32u);
}

TEST_F(Cli, OptionValues) {
    EXPECT_EQ(segcorner({"-l", "-n", "9abc", sample}).out, expected_corners(9, 20));
    EXPECT_EQ(segcorner({"-l", "-n12", "-t30", sample}).out, expected_corners(12, 30));
    EXPECT_EQ(segcorner({"-l", "-t", "abc", "-n", "11", sample}).out, expected_corners(11, 0));
    EXPECT_EQ(segcorner({"-l", "-t", "-5", "-n", "10", sample}).out, expected_corners(10, -5));
    EXPECT_EQ(segcorner({"-l", "-t", "10", "-t", "25", sample}).out, expected_corners(9, 25));
    for (int n : {7, 8}) EXPECT_EQ(segcorner({"-l", "-n", std::to_string(n), sample}).out, expected_corners(n, 20));
    EXPECT_NE(expected_corners(8, 20), "");

    // -t swallows -l as its value (threshold 0): the marked image is written instead.
    const ProcessResult swallowed = segcorner({"-t", "-l", sample});
    EXPECT_EQ(swallowed.status, 0);
    EXPECT_EQ(swallowed.out.substr(0, 3), "P6\n");
}

TEST_F(Cli, ListFromStandardInputAndFiles) {
    const std::string image = read_file(sample);
    const ProcessResult from_stdin = segcorner({"-l"}, image);
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(from_stdin.out, expected_corners(9, 20));

    const ProcessResult to_file = segcorner({"-l", sample, path("list.txt"), "ignored"});
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read_file(path("list.txt")), expected_corners(9, 20));

    // Nothing found: nothing written at all.
    std::string uniform = "P2 8 8 255\n";
    for (int i = 0; i < 64; ++i) uniform += "9 ";
    const ProcessResult flat = segcorner({"-l"}, uniform);
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, "");
}

TEST_F(Cli, OptionsStopAtTheFirstName) {
    // "-l" after the input name is the output file name.
    const ProcessResult r = segcorner({sample, "-l"}, "", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path("-l")).substr(0, 3), "P6\n");
    const ProcessResult dashdash = segcorner({"-l", "--", sample});
    EXPECT_EQ(dashdash.out, expected_corners(9, 20));
}

TEST_F(Cli, InputAndFormatErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string input, err;
    } cases[] = {
        {{"-l", path("missing.pgm"), path("out")}, "",
         "Error: Opening file: " + path("missing.pgm") + " (for reading): No such file or directory\n"},
        {{"-l", sample, path("no/such/dir/out")}, "",
         "Error: Opening file: " + path("no/such/dir/out") + " (for writing): No such file or directory\n"},
        {{"-l"}, "", "Error: Image input: End of file occurred before image.\n"},
        {{"-l"}, "GIF89a", "Error: Image input: Unsupported image type.\n"},
        {{"-l"}, "P5 2 2 255\n\1", "Error: Image input: Error in PNM image: EOF in data.\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = segcorner(c.args, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(exists(path("out")));
}

TEST_F(Cli, FailedRunLeavesAnExistingOutputAlone) {
    std::ofstream(path("out.pgm")) << "precious";
    const ProcessResult r = segcorner({"-l", "-", path("out.pgm")}, "", dir);
    EXPECT_EQ(r.status, 1);
    const ProcessResult bad = segcorner({path("out.pgm"), path("out.pgm")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Error: Image input: Unsupported image type.\n");
    EXPECT_EQ(read_file(path("out.pgm")), "precious");
}

TEST_F(Cli, OutputMayNameTheInput) {
    const std::string copy = path("in.pgm");
    std::ofstream(copy, std::ios::binary) << read_file(sample);
    const ProcessResult r = segcorner({"-l", copy, copy});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(copy), expected_corners(9, 20));
}

TEST_F(Cli, FailedWritesAreReported) {
    const ProcessResult r = segcorner({"-l", sample, "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Error writing /dev/full: No space left on device\n");
}

}  // namespace
