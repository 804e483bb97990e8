// The output forms through the tool: -f, -S, -k, --grid and -c, and the
// forms chosen by the output's extension, against the writers called on the
// library's own corners.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "lumo/detect/corner_scores.h"
#include "lumo/io/image_io.h"
#include "tests/support/whole_image_outputs.h"
#include "progs/corner_list.h"
#include "progs/corner_table.h"
#include "progs/marked_image.h"
#include "tests/support/cli.h"

using namespace test_support;
using namespace Lumo;

namespace {

// Runs segcorner on the sample JPEG and checks its output against corners detected in this process
// and passed through the program's own writers, so no expected output is stored. detected()
// supplies corners with their scores, lambdas in the first test thin them, and written() turns a
// writer call into a string to compare. The SVG form is checked by counting its marks instead. The
// two refusal tests first put files with known contents in place, then require status 1, the exact
// message and unchanged files.
struct Scored {
    std::vector<ImageRef> corners;
    std::vector<int> scores;
};

// Decodes the file afresh on each call. The unsigned char pixel type asks img_load for a single
// grey channel, which is what detection runs on.
Image<unsigned char> sample_grey() {
    Image<unsigned char> image;
    std::ifstream in(sample_jpg, std::ios::binary);
    img_load(image, in);
    return image;
}

// The 9 and the 20 must stay equal to what the tool uses when no option sets them, because no case
// passes either. The two vectors are parallel: scores[i] belongs to corners[i].
Scored detected(bool nonmax) {
    Scored s;
    detect_scored(9, sample_grey(), 20, nonmax, s.corners, s.scores);
    return s;
}

// Takes the writer as a callback on a stream, so writers with different parameters can all be
// captured by a small lambda.
std::string written(const std::function<void(std::ostream&)>& write) {
    std::ostringstream out;
    write(out);
    return out.str();
}

class CliForms : public ScratchDirTest {};

TEST_F(CliForms, EachFormIsItsWritersOutput) {
    const Scored all = detected(false), suppressed = detected(true);
    // Works on a copy, because select_strongest changes both vectors in place and later cases
    // still need the full set.
    const auto strongest = [&](std::size_t k) {
        Scored s = all;
        select_strongest(s.corners, s.scores, k);
        return s;
    };
    // With --grid 64 and -k 25 this is per_cell(64, 25), so k counts corners in each cell and not
    // in the picture. With --grid 32 alone the expected k is 1.
    const auto per_cell = [&](int cell, std::size_t k) {
        Scored s = all;
        select_strongest_per_cell(s.corners, s.scores, cell, k);
        return s;
    };
    // A JSON document also records how the run was made, so these fields must agree with the
    // arguments of the case. A k or grid of 0 stands for an option that was not given, and 640 by
    // 427 has to be the size of the sample.
    const auto json = [](const Scored& s, bool nonmax, long long k, int grid) {
        CornerRunInfo info;
        info.image_size = ImageRef(640, 427);
        info.nonmax = nonmax;
        info.max_corners = k;
        info.grid = grid;
        return written([&](std::ostream& out) { write_corner_json(info, s.corners, s.scores, out); });
    };
    const auto list = [](const Scored& s) { return written([&](std::ostream& o) { write_corner_list(s.corners, o); }); };
    const auto scored_list = [](const Scored& s) {
        return written([&](std::ostream& o) { write_scored_corner_list(s.corners, s.scores, o); });
    };
    // The scores go in even for cases without -S: the CSV form is expected to carry them
    // regardless.
    const auto csv = [](const Scored& s) {
        return written([&](std::ostream& o) { write_corner_csv(s.corners, s.scores, o); });
    };

    // A case with no form option relies on the extension of its output, in either letter case. The
    // row with -k 100000 expects the complete list in its original order, so a limit above the
    // number of corners must change nothing.
    const struct {
        std::vector<std::string> args;
        std::string output;  // empty: standard output
        std::string expected;
    } cases[] = {
        {{"-l", "-S"}, "", scored_list(all)},
        {{"--scores", "-l", "-s"}, "", scored_list(suppressed)},
        {{"-f", "csv"}, "", csv(all)},
        {{"--format=CSV"}, "", csv(all)},
        {{}, "corners.csv", csv(all)},
        {{"-f", "json", "-s"}, "", json(suppressed, true, 0, 0)},
        {{}, "corners.JSON", json(all, false, 0, 0)},
        {{"-k", "25", "--grid", "64"}, "corners.json", json(per_cell(64, 25), false, 25, 64)},
        {{"-l", "-k", "10"}, "", list(strongest(10))},
        {{"-l", "--max-corners", "100000"}, "", list(all)},
        {{"-l", "--grid", "32"}, "", list(per_cell(32, 1))},
        {{"-l", "-S", "--grid", "32", "-k", "3"}, "", scored_list(per_cell(32, 3))},
        {{"-f", "csv", "-l"}, "", list(all)},          // the last form given wins
        {{"-f", "list"}, "corners.csv", list(all)},  // -f over an extension of the same kind
        {{}, "corners.txt", list(all)},
        {{"-S"}, "corners.TXT", scored_list(all)},
        {{"-l"}, "corners.dat", list(all)},  // an extension that names nothing
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(sample_jpg);
        // The output name has to follow the input, since the tool tells them apart by position
        // here.
        if (!c.output.empty()) args.push_back(path(c.output));
        const ProcessResult r = segcorner(args);
        std::string joined;
        // The rows have no names, so the joined arguments identify the failing one in the
        // messages.
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, 0) << joined << r.err;
        // A successful run must be silent too: a mere warning on standard error fails the case.
        EXPECT_EQ(r.err, "") << joined;
        EXPECT_EQ(c.output.empty() ? r.out : read_file(path(c.output)), c.expected) << joined;
    }
}

TEST_F(CliForms, SvgAndColourMarks) {
    const ProcessResult svg = segcorner({"-s", sample_jpg, path("o.svg")});
    EXPECT_EQ(svg.status, 0) << svg.err;
    const std::string document = read_file(path("o.svg"));
    EXPECT_NE(document.find("<svg"), std::string::npos);
    // The picture is embedded in the document as a data URI, so the SVG does not depend on another
    // file.
    EXPECT_NE(document.find("data:image/png;base64,"), std::string::npos);
    // One circle with its score per suppressed corner.
    const auto count = [&document](const std::string& word) {
        std::size_t n = 0;
        // Searching again from at + 1 finds every occurrence, and the words counted here cannot
        // overlap themselves, so nothing is counted twice.
        for (std::size_t at = document.find(word); at != std::string::npos; at = document.find(word, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<circle"), detected(true).corners.size());
    // Compares totals only. Together with the line above, it ties the number of scores to the
    // number of suppressed corners.
    EXPECT_EQ(count("data-score="), count("<circle"));

    // -c marks the colour picture: the same corners, drawn on the decoded colours.
    const ProcessResult marked = segcorner({"-c", sample_jpg, path("colour.ppm")});
    EXPECT_EQ(marked.status, 0) << marked.err;
    Image<unsigned char> grey;
    Image<Rgb<unsigned char>> colour;
    std::ifstream in(sample_jpg, std::ios::binary);
    // One call fills both pictures: corners are found on the grey one and drawn on the colour one,
    // as -c is expected to do.
    img_load(grey, colour, in);
    std::vector<ImageRef> corners;
    // No suppression, to match a command line without -s.
    segment_test(9, grey, corners, 20);
    EXPECT_EQ(read_file(path("colour.ppm")),
              written([&](std::ostream& o) { write_marked_image(colour, corners, o, "out.ppm"); }));
    // Guards the check above: if the grey and colour results were identical, a match would not
    // show that -c had any effect.
    EXPECT_NE(read_file(path("colour.ppm")),
              written([&](std::ostream& o) { write_marked_image(grey, corners, o, "out.ppm"); }));
    // Forms without a picture ignore -c.
    EXPECT_EQ(segcorner({"-c", "-l", sample_jpg}).out, segcorner({"-l", sample_jpg}).out);
}

// Closes the refusals checked by the two tests below, after their own error line.
const std::string try_line = "Try 'segcorner --help' for more information.\n";

TEST_F(CliForms, BadValuesAreRefusedBeforeAnyWork) {
    // The old contents make a premature open for writing visible, since that would truncate or
    // replace the file.
    write_file(path("keep.csv"), "old");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-l", "-k", "0"}, "Error: -k takes an integer from 1 to 2147483647, not '0'\n"},
        {{"--max-corners", "ten"}, "Error: --max-corners takes a decimal integer, not 'ten'\n"},
        {{"--grid", "-4"}, "Error: --grid takes an integer from 1 to 2147483647, not '-4'\n"},
        {{"--grid"}, "Error: --grid needs a value\n"},
        {{"-f", "gif"}, "Error: -f takes list, csv, json, svg or an image format, not 'gif'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // A trailing --grid is the missing value case. Appending the file names would make the
        // sample's name its value and produce a different error. The row with -4 ends in its
        // value, so it still gets both names.
        if (c.args.back() != "--grid") {
            args.push_back(sample_jpg);
            args.push_back(path("keep.csv"));
        }
        const ProcessResult r = segcorner(args);
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_EQ(r.err, c.error + try_line);
        EXPECT_EQ(read_file(path("keep.csv")), "old");
    }
}

// A name whose extension gives one kind of output (the corner list, the SVG
// overlay, a marked image) is not given another; an extension that names
// nothing is refused with every one that does.
TEST_F(CliForms, ExtensionOfAnotherKindIsRefusedBeforeAnyWork) {
    // The order of the extensions is part of the expected text, so a format added to the tool must
    // be added here at the same place.
    const std::string images = ".ppm, .pgm, .pnm, .png, .bmp, .jpg, .jpeg, .tif, .tiff, .webp, .eps or .ps";
    const std::string texts = ".txt, .csv or .json";
    // None of these holds a picture, and in.jpg is not created at all. A run that tried to read
    // its input first would report that instead of the expected message.
    for (const char* name : {"a.jpg", "b.jpg", "out.png", "out.txt", "out.csv", "out.svg", "out.gif"})
        write_file(path(name), "old");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        // A two-file glob: the list is not written over the second image.
        {{"-l", "a.jpg", "b.jpg"},
         "-l writes the corner list, but b.jpg ends in .jpg, which gives a marked image: name the output " + texts +
             " (or give it no extension)"},
        {{"--list", "in.jpg", "out.PNG"},
         "--list writes the corner list, but out.PNG ends in .PNG, which gives a marked image: name the output " +
             texts + " (or give it no extension)"},
        {{"-f", "csv", "in.jpg", "out.svg"},
         "-f csv writes the corner list, but out.svg ends in .svg, which gives an SVG overlay: name the output " +
             texts + " (or give it no extension)"},
        {{"-f", "png", "in.jpg", "out.txt"},
         "-f png writes a marked image, but out.txt ends in .txt, which gives the corner list: name the output " +
             images + " (or give it no extension)"},
        {{"--format=svg", "in.jpg", "out.csv"},
         "--format svg writes an SVG overlay, but out.csv ends in .csv, which gives the corner list: name the "
         "output .svg (or give it no extension)"},
        {{"-l", "-o", "%s.png", "in.jpg"},
         "-l writes the corner list, but in.png ends in .png, which gives a marked image: name the output " + texts +
             " (or give it no extension)"},
        {{"in.jpg", "out.gif"},
         "cannot write GIF (.gif) files; the extensions written are .txt, .csv and .json (the corner list), .svg "
         "(an SVG overlay) and .ppm, .pgm, .pnm, .png, .bmp, .jpg, .jpeg, .tif, .tiff, .webp, .eps and .ps (a "
         "marked image); a name without one gives a marked image as .ppm"},
    };
    // The snapshot holds names only; contents are compared separately in the loop. It catches
    // outputs that did not exist before, such as in.png, which -o %s.png makes from in.jpg.
    const std::set<std::string> before = files_in(dir);
    for (const auto& c : cases) {
        // Runs with the scratch directory as working directory and empty standard input, so the
        // short names in the table resolve there and appear unchanged in the messages.
        const ProcessResult r = segcorner(c.args, "", dir);
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_EQ(r.err, "Error: " + c.error + "\n" + try_line);
        EXPECT_EQ(files_in(dir), before);
        for (const char* name : {"a.jpg", "b.jpg", "out.png", "out.txt", "out.csv", "out.svg", "out.gif"})
            EXPECT_EQ(read_file(path(name)), "old") << name;
    }
}

}  // namespace
