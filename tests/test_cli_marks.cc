// Mark colour and size through the command line: every form that shows
// marks carries them as asked (against the tool's own writers fed the
// corners the tool lists), the names, spellings and abbreviations the
// options take, the values they refuse before anything is written, and
// marks in another colour than red on a red picture with -c.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "lumo/io/image_io.h"
#include "progs/marked_image.h"
#include "progs/mark_style.h"
#include "progs/output_form.h"
#include "tests/support/cli.h"
#include "tests/support/whole_image_outputs.h"

using namespace test_support;
using namespace Lumo;

namespace {

// Checks the mark options by running segcorner twice for a case: once to write the picture and
// once, through listed(), to learn which corners it should show. The first test feeds those
// corners and the requested MarkStyle to the tool's own writer and compares the bytes. The last
// test does not use the writer: it builds a small red picture and checks each output pixel against
// the plus signs computed from plus_sign(). Between them, refused values must leave an existing
// output file as it was.
class CliMarks : public ScratchDirTest {};

struct Listed {
    std::vector<ImageRef> corners;
    std::vector<int> scores;
};

// The corners and scores the tool lists for `input` with `options`.
Listed listed(std::vector<std::string> options, const std::string& input) {
    // The list options go last because the last form given wins: with -f tiff among the options,
    // the run still prints a list. With no output name, it goes to standard output.
    options.insert(options.end(), {"-l", "-S", input});
    const ProcessResult run = segcorner(options);
    // A non-fatal check, since gtest's fatal ones need a function returning void. After a failed
    // run the result may be empty or incomplete.
    EXPECT_EQ(run.status, 0) << run.err;
    Listed out;
    std::istringstream lines(run.out);
    // Reads one triple per corner and stops at the first that does not parse, which is normally
    // the end of the text.
    for (int x, y, score; lines >> x >> y >> score;) {
        out.corners.push_back(ImageRef(x, y));
        out.scores.push_back(score);
    }
    return out;
}

// A size of 0 stands for no --mark-size given, leaving the choice of size to the code that draws.
MarkStyle style(Rgb<unsigned char> colour, int size = 0) {
    MarkStyle style;
    style.colour = colour;
    style.size = size;
    return style;
}

const Rgb<unsigned char> red(255, 0, 0), blue(0, 0, 255), yellow(255, 255, 0), black(0, 0, 0),
    orange(255, 165, 0), cyan(0, 255, 255);

TEST_F(CliMarks, EachFormCarriesTheMarksAsked) {
    const struct Case {
        std::vector<std::string> options;
        std::string output;  // its name chooses the form
        // What the options should come to: #00FF80 is (0, 255, 128), as hexadecimal 80 is 128, and
        // #0a0B0c is (10, 11, 12) in mixed case.
        MarkStyle marks;
    } cases[] = {
        {{}, "out.ppm", style(red)},
        {{"--mark-colour", "blue"}, "out.ppm", style(blue)},
        {{"--mark-color=#00FF80"}, "out.png", style(Rgb<unsigned char>(0, 255, 128))},
        {{"--mark-colour", "Orange", "--mark-size", "9", "-s"}, "out.ppm", style(orange, 9)},
        {{"--mark-size=2", "--mark-col", "YELLOW"}, "out.eps", style(yellow, 2)},
        {{"--mark-colour", "black", "--mark-size", "64", "-k", "40"}, "out.svg", style(black, 64)},
        {{"--mark-colour", "#0a0B0c", "-s"}, "out.svg", style(Rgb<unsigned char>(10, 11, 12))},
        {{"--mark-size", "16", "--grid", "64", "-f", "tiff"}, "out", style(red, 16)},
        {{"--mark-colour", "red", "--mark-colour", "cyan"}, "out.ppm", style(cyan)},  // the last one counts
    };
    Image<unsigned char> grey;
    {
        std::ifstream in(sample_pgm, std::ios::binary);
        img_load(grey, in);
    }
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& option : c.options) args += option + ' ';
        SCOPED_TRACE(args + c.output);
        std::vector<std::string> run = c.options;
        run.insert(run.end(), {sample_pgm, path(c.output)});
        const ProcessResult result = segcorner(run);
        // Being fatal, this ends the whole test at the first failing run, so the remaining cases
        // are not tried.
        ASSERT_EQ(result.status, 0) << result.err;

        // The same options are passed on, so -s, -k and --grid limit the expected marks just as
        // they limit those in the picture. The list form must therefore accept the mark options as
        // well.
        const Listed corners = listed(c.options, sample_pgm);
        OutputRequest request;
        request.form = output_form_from_filename(c.output);
        // The run with -f tiff writes to a name without an extension, while the direct call has no
        // -f to go by. The substituted name tells the writer which image format to use.
        request.output_name = c.output == "out" ? "out.tiff" : c.output;
        request.marks = c.marks;
        std::ostringstream expected;
        // Draws on the grey picture, because no case here passes -c.
        whole_image_detail::write_picture(request, grey, corners.corners, corners.scores, expected);
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
        EXPECT_TRUE(read_file(path(c.output)) == expected.str());
    }
}

TEST_F(CliMarks, BadValuesAreRefusedBeforeAnyWork) {
    const std::string names = "(red, green, blue, yellow, cyan, magenta, orange, white, black) or #rrggbb";
    const struct Case {
        // Colours need a listed name or # with exactly six hexadecimal digits, so five digits,
        // seven digits and a missing # are all refused. The prefix --mark- fits both colour and
        // size and is ambiguous, whereas --mark-col in the test above fits two spellings of one
        // option and is accepted.
        std::vector<std::string> options;
        std::string error;  // the first line of standard error
    } cases[] = {
        {{"--mark-colour", "purple"}, "Error: --mark-colour takes a colour name " + names + ", not 'purple'"},
        {{"--mark-colour="}, "Error: --mark-colour takes a colour name " + names + ", not ''"},
        {{"--mark-colour", "red "}, "Error: --mark-colour takes a colour name " + names + ", not 'red '"},
        {{"--mark-colour", "#12345"}, "Error: --mark-colour takes a colour name " + names + ", not '#12345'"},
        {{"--mark-colour", "#12345g"}, "Error: --mark-colour takes a colour name " + names + ", not '#12345g'"},
        {{"--mark-colour", "#ff00001"}, "Error: --mark-colour takes a colour name " + names + ", not '#ff00001'"},
        {{"--mark-colour", "ff0000"}, "Error: --mark-colour takes a colour name " + names + ", not 'ff0000'"},
        {{"--mark-size", "0"}, "Error: --mark-size takes an integer from 1 to 64, not '0'"},
        {{"--mark-size", "65"}, "Error: --mark-size takes an integer from 1 to 64, not '65'"},
        {{"--mark-size", "-3"}, "Error: --mark-size takes an integer from 1 to 64, not '-3'"},
        {{"--mark-size", "2.5"}, "Error: --mark-size takes a decimal integer, not '2.5'"},
        {{"--mark-size"}, "Error: --mark-size needs a value"},
        {{"--mark-", "red"}, "Error: --mark- is ambiguous: it may be --mark-colour, --mark-size"},
    };
    write_file(path("out.ppm"), "old");
    for (const Case& c : cases) {
        // The file names come before the options, so a bare --mark-size is the last argument and
        // really lacks its value.
        std::vector<std::string> run = {sample_pgm, path("out.ppm")};
        run.insert(run.end(), c.options.begin(), c.options.end());
        const ProcessResult result = segcorner(run);
        EXPECT_EQ(result.status, 1) << c.error;
        // Only the first line is compared; at(0) makes an empty standard error fail the test
        // instead of reading past the end.
        EXPECT_EQ(lines_of(result.err).at(0), c.error);
        EXPECT_EQ(read_file(path("out.ppm")), "old") << c.error;
    }
    // The other spelling is refused as the same option.
    const ProcessResult american = segcorner({"--mark-color", "teal", sample_pgm, path("out.ppm")});
    EXPECT_EQ(american.status, 1);
    EXPECT_NE(american.err.find("takes a colour name"), std::string::npos) << american.err;
}

// A red picture, with -c, keeps its colours and takes the marks in another
// colour: every pixel is the picture's own or the mark colour, and the mark
// colour is exactly on the plus signs of the corners.
TEST_F(CliMarks, ColourMarksOnARedPicture) {
    // These must agree with the sizes written out in the two header strings below.
    const int width = 64, height = 48;
    const Rgb<unsigned char> dark(120, 0, 0), bright(255, 0, 0);
    std::string ppm = "P6\n64 48\n255\n";
    std::vector<Rgb<unsigned char>> picture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The bright block covers x from 16 to 39 and y from 12 to 29, well inside the
            // picture, so its four corners have dark pixels around them.
            const bool inside = x >= 16 && x < 40 && y >= 12 && y < 30;
            picture.push_back(inside ? bright : dark);
            // The braces build a string of exactly three bytes, red and two zeros. A C string
            // would end at the first zero.
            ppm += std::string{static_cast<char>(picture.back().red), 0, 0};
        }
    write_file(path("red.ppm"), ppm);
    const Listed corners = listed({}, path("red.ppm"));
    // With no corners there would be no marks to check, and the pixel comparison would prove
    // little.
    ASSERT_FALSE(corners.corners.empty());

    // Size 0 leaves the option out and so covers the default mark; 8 is passed explicitly.
    for (const int size : {0, 8}) {
        SCOPED_TRACE(::testing::Message() << "size " << size);
        std::vector<std::string> run = {"-c", "--mark-colour", "cyan", path("red.ppm"), path("marked.ppm")};
        if (size > 0) run.insert(run.end(), {"--mark-size", std::to_string(size)});
        const ProcessResult result = segcorner(run);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string marked = read_file(path("marked.ppm"));
        const std::string head = "P6\n64 48\n255\n";
        // Must hold before the pixel loop, which indexes the bytes without further checks. The
        // header takes 13 bytes and the pixels 3 * 64 * 48 = 9216, 9229 in all.
        ASSERT_EQ(marked.size(), head.size() + 3 * picture.size());

        const PlusSign sign = plus_sign(style(cyan, size));
        // A set, so overlapping signs count once. Positions outside the picture may be added near
        // an edge, but the loop below does not look them up.
        std::set<std::pair<int, int>> on_signs;
        // Walks the square around each corner and keeps the pixels within half_width of either
        // axis. An arm of 3 with a half_width of 0, for example, gives 7 + 7 - 1 = 13 pixels.
        for (const ImageRef& c : corners.corners)
            for (int dy = -sign.arm; dy <= sign.arm; ++dy)
                for (int dx = -sign.arm; dx <= sign.arm; ++dx)
                    if ((std::abs(dx) <= sign.half_width || std::abs(dy) <= sign.half_width))
                        on_signs.insert({c.x + dx, c.y + dy});
        long wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows follow each other without padding: pixel (2, 1) starts at 13 + 3 * (64 + 2)
                // = 211.
                const unsigned char* p =
                    reinterpret_cast<const unsigned char*>(marked.data()) + head.size() + 3 * (y * width + x);
                const Rgb<unsigned char> want = on_signs.count({x, y}) ? cyan : picture[y * width + x];
                // Adds 1 for each mismatch, so a misplaced mark gives one failure with a count and
                // not one per pixel.
                wrong += Rgb<unsigned char>(p[0], p[1], p[2]) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
