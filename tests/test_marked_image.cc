// The image with its corners marked: the EPS overlay, the colour raster with
// plus signs clipped at the edges, both in a chosen colour and size, and the
// tool writing both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "lumo/io/image_io.h"
#include "tests/support/whole_image_outputs.h"
#include "progs/marked_image.h"
#include "progs/output_sinks.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

using namespace Lumo;

using test_support::read_file;

namespace {

using Marks = std::set<std::pair<int, int>>;

std::string marked(const Image<unsigned char>& image, const std::vector<ImageRef>& corners,
                   const std::string& name) {
    std::ostringstream out;
    write_marked_image(image, corners, out, name);
    return out.str();
}

// 4 x 3, every pixel a different grey.
Image<unsigned char> small_image() {
    Image<unsigned char> image(ImageRef(4, 3));
    for (int i = 0; i < image.totalsize(); ++i) image.data()[i] = static_cast<unsigned char>(10 + 20 * i);
    return image;
}

// Checks the P6 raster pixel by pixel: the mark colour where marked, the grey replicated elsewhere.
void expect_raster(const std::string& data, const Image<unsigned char>& grey, const Marks& red,
                   Rgb<unsigned char> colour = Rgb<unsigned char>(255, 0, 0)) {
    const int w = grey.size().x, h = grey.size().y;
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ASSERT_EQ(data.size(), header.size() + static_cast<size_t>(w * h * 3));
    ASSERT_EQ(data.substr(0, header.size()), header);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char g = grey[ImageRef(x, y)];
            const std::string mark{static_cast<char>(colour.red), static_cast<char>(colour.green),
                                   static_cast<char>(colour.blue)};
            const std::string expected = red.count({x, y}) ? mark : std::string(3, char(g));
            EXPECT_EQ(data.substr(header.size() + static_cast<size_t>((y * w + x) * 3), 3), expected)
                << "pixel " << x << ", " << y;
        }
}

TEST(MarkedRaster, PlusSignsClippedArmByArm) {
    const Image<unsigned char> image = small_image();
    struct Case {
        std::vector<ImageRef> corners;
        Marks red;
    } cases[] = {
        {{}, {}},
        {{ImageRef(1, 1)}, {{1, 1}, {2, 1}, {1, 2}, {0, 1}, {1, 0}}},
        {{ImageRef(0, 0)}, {{0, 0}, {1, 0}, {0, 1}}},
        {{ImageRef(3, 0)}, {{3, 0}, {3, 1}, {2, 0}}},
        {{ImageRef(0, 2)}, {{0, 2}, {1, 2}, {0, 1}}},
        {{ImageRef(3, 2)}, {{3, 2}, {2, 2}, {3, 1}}},
        {{ImageRef(3, 1)}, {{3, 1}, {3, 2}, {2, 1}, {3, 0}}},
        {{ImageRef(1, 1), ImageRef(2, 1)}, {{1, 1}, {2, 1}, {1, 2}, {0, 1}, {1, 0}, {3, 1}, {2, 2}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.corners.size() << " corners, " << c.red.size() << " red");
        expect_raster(marked(image, c.corners, ""), image, c.red);
    }

    Image<unsigned char> one(ImageRef(1, 1));
    one.data()[0] = 77;
    EXPECT_EQ(marked(one, {ImageRef(0, 0)}, ""), std::string("P6\n1 1\n255\n\xff\0\0", 14));
    EXPECT_EQ(marked(one, {}, ""), "P6\n1 1\n255\nMMM");
}

std::string marked_in_style(const Image<unsigned char>& image, const std::vector<ImageRef>& corners,
                            const std::string& name, const MarkStyle& style) {
    OutputRequest request = whole_image_detail::request_of(OutputForm::MarkedImage);
    request.output_name = name;
    request.marks = style;
    std::ostringstream out;
    whole_image_detail::write_picture(request, image, corners, {}, out);
    return out.str();
}

MarkStyle style_of(int size, Rgb<unsigned char> colour = Rgb<unsigned char>(255, 0, 0)) {
    MarkStyle style;
    style.size = size;
    style.colour = colour;
    return style;
}

// The pixels of a plus sign by its definition: within `arm` of the corner
// along one axis and `half_width` along the other, inside `area`.
Marks plus_pixels(ImageRef corner, const PlusSign& sign, ImageRef area, int first_row = 0) {
    Marks marks;
    for (int y = first_row; y < first_row + area.y; ++y)
        for (int x = 0; x < area.x; ++x) {
            const int dx = std::abs(x - corner.x), dy = std::abs(y - corner.y);
            if ((dx <= sign.arm && dy <= sign.half_width) || (dx <= sign.half_width && dy <= sign.arm))
                marks.insert({x, y});
        }
    return marks;
}

// A size sets the arms; from 8 on the lines thicken by two pixels for every 8.
TEST(MarkedRaster, SizedPlusSignsThickenAndClip) {
    const std::pair<int, std::pair<int, int>> signs[] = {
        {0, {1, 0}}, {1, {1, 0}}, {7, {7, 0}}, {8, {8, 1}}, {16, {16, 2}}, {23, {23, 2}}, {64, {64, 8}}};
    for (const auto& s : signs) {
        const PlusSign sign = plus_sign(style_of(s.first));
        EXPECT_EQ(std::make_pair(sign.arm, sign.half_width), s.second) << "size " << s.first;
    }

    const Image<unsigned char> image = small_image();
    const Rgb<unsigned char> blue(0, 0, 255);
    expect_raster(marked_in_style(image, {ImageRef(1, 1)}, "", style_of(2, blue)), image,
                  {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 0}, {1, 2}}, blue);

    // Thick signs cut at every edge of a 20 x 12 image.
    Image<unsigned char> wide(ImageRef(20, 12));
    std::fill(wide.data(), wide.data() + wide.totalsize(), 90);
    for (const ImageRef corner : {ImageRef(0, 0), ImageRef(19, 11), ImageRef(10, 6), ImageRef(18, 1)}) {
        SCOPED_TRACE(::testing::Message() << "corner " << corner.x << ", " << corner.y);
        const PlusSign sign = plus_sign(style_of(9));
        expect_raster(marked_in_style(wide, {corner}, "", style_of(9, blue)), wide,
                      plus_pixels(corner, sign, wide.size()), blue);
    }

    // Rows [3, 7) of an image 10 wide take the parts of signs from rows outside them.
    const PlusSign sign{Rgb<unsigned char>(1, 2, 3), 3, 1};
    const std::vector<ImageRef> corners = {ImageRef(4, 1), ImageRef(9, 9), ImageRef(0, 5)};
    std::vector<unsigned char> rows(3 * 10 * 4, 0);
    paint_marks(rows.data(), 10, 3, 7, corners, sign);
    Marks expected;
    for (const ImageRef& corner : corners) {
        const Marks one = plus_pixels(corner, sign, ImageRef(10, 4), 3);
        expected.insert(one.begin(), one.end());
    }
    Marks painted;
    for (int i = 0; i < 40; ++i)
        if (rows[3 * i] == 1 && rows[3 * i + 1] == 2 && rows[3 * i + 2] == 3) painted.insert({i % 10, 3 + i / 10});
    EXPECT_EQ(painted, expected);
}

// Bands cut across the signs: the output is the same whatever the bands.
TEST(MarkedRaster, SizedSignsAreWholeAcrossBands) {
    const std::string sample = std::string(SOURCE_DIR) + "/samples/rocket.pgm";
    for (const int size : {1, 9, 64}) {
        std::string whole;
        for (const int band_rows : {427, 1, 10}) {
            OutputRequest request;
            request.marks = style_of(size);
            request.band_rows = band_rows;
            request.threads = 3;
            std::ifstream in(sample, std::ios::binary);
            const std::unique_ptr<RowSource> source = open_image_reader(in);
            std::ostringstream out;
            write_output(request, *source, out);
            if (band_rows == 427)
                whole = out.str();
            else
                EXPECT_TRUE(out.str() == whole) << "size " << size << ", bands of " << band_rows << " rows";
        }
    }
}

// The circles take the size as their radius and a tenth of it as their line;
// the colour is PostScript's, to three decimals. The default is the set-up
// the files have always had.
TEST(MarkedEps, SetupTakesTheStyle) {
    const struct Case {
        MarkStyle style;
        std::string setup;
    } cases[] = {
        {MarkStyle(),
         ".5 .5 translate\n0.3 setlinewidth\n"
         "/c{ 1 index 1 index 3 0 360 arc stroke .4 0 360 arc fill } bind def 1 0 0 setrgbcolor\n"
         "1 0 0 setrgbcolor\n"},
        {style_of(10, Rgb<unsigned char>(255, 128, 0)),
         ".5 .5 translate\n1 setlinewidth\n"
         "/c{ 1 index 1 index 10 0 360 arc stroke .4 0 360 arc fill } bind def 1 0.502 0 setrgbcolor\n"
         "1 0.502 0 setrgbcolor\n"},
        {style_of(1, Rgb<unsigned char>(1, 254, 13)),
         ".5 .5 translate\n0.1 setlinewidth\n"
         "/c{ 1 index 1 index 1 0 360 arc stroke .4 0 360 arc fill } bind def 0.004 0.996 0.051 setrgbcolor\n"
         "0.004 0.996 0.051 setrgbcolor\n"},
        {style_of(64, Rgb<unsigned char>(0, 0, 0)),
         ".5 .5 translate\n6.4 setlinewidth\n"
         "/c{ 1 index 1 index 64 0 360 arc stroke .4 0 360 arc fill } bind def 0 0 0 setrgbcolor\n"
         "0 0 0 setrgbcolor\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        write_eps_marks_setup(out, c.style);
        EXPECT_EQ(out.str(), c.setup);
    }
    // Three decimals give back every 8-bit value.
    for (int value = 0; value < 256; ++value) {
        std::ostringstream out;
        write_eps_marks_setup(out, style_of(3, Rgb<unsigned char>(static_cast<unsigned char>(value), 0, 0)));
        const std::string text = out.str();
        const std::size_t start = text.find("def ") + 4;
        EXPECT_EQ(static_cast<int>(std::stod(text.substr(start, text.find(' ', start) - start)) * 255 + 0.5), value);
    }
    EXPECT_NE(marked_in_style(small_image(), {ImageRef(1, 1)}, "out.eps", style_of(10)).find(" 10 0 360 arc"),
              std::string::npos);
}

TEST(MarkedImage, TheNameChoosesTheForm) {
    Image<unsigned char> image(ImageRef(2, 1));
    image.data()[0] = 10;
    image.data()[1] = 20;
    const std::string head =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 2 1\n%%Creator: libLumo\n%%Pages: 0\n%%EndComments\n"
        "%%EndProlog\nsave\n20 dict begin\n"
        " 0 1 translate 1 -1 scale 2 1 8 matrix  currentfile\n /ASCII85Decode filter false 1 colorimage\n"
        "$5<I?\n~>\n"
        ".5 .5 translate\n0.3 setlinewidth\n"
        "/c{ 1 index 1 index 3 0 360 arc stroke .4 0 360 arc fill } bind def 1 0 0 setrgbcolor\n"
        "1 0 0 setrgbcolor\n";
    const std::string tail = "end restore\n%%EOF\n";
    // Circles are vector marks: a corner outside the image still gets its line.
    const std::vector<ImageRef> corners = {ImageRef(12, 7), ImageRef(0, 0)};
    const std::string eps = head + "12 7 c\n0 0 c\n" + tail;
    const std::string raster = std::string("P6\n2 1\n255\n\xff\0\0\xff\0\0", 17);

    for (const char* name : {"out.eps", "out.EPS", "out.ps", "dir/out.Ps"})
        EXPECT_EQ(marked(image, corners, name), eps) << name;
    for (const char* name : {"", "out.pgm", "out.PPM", "out.eps/x"})
        EXPECT_EQ(marked(image, corners, name), raster) << name;
    EXPECT_EQ(marked(image, {}, "out.eps"), head + tail);
}

// With the colour picture (-c) the marks go on its colours, and the EPS shows
// it in colour.
TEST(MarkedImage, ColourPictureKeepsItsColours) {
    Image<Rgb<unsigned char>> colour(ImageRef(4, 3));
    for (int i = 0; i < colour.totalsize(); ++i)
        colour.data()[i] = Rgb<unsigned char>(static_cast<unsigned char>(i), static_cast<unsigned char>(100 + i),
                                              static_cast<unsigned char>(200 + i));
    const std::vector<ImageRef> corners = {ImageRef(0, 0)};
    std::ostringstream raster;
    write_marked_image(colour, corners, raster, "out.ppm");
    std::string expected = "P6\n4 3\n255\n";
    for (int i = 0; i < colour.totalsize(); ++i) {
        const bool red = i == 0 || i == 1 || i == 4;  // (0, 0) and its right and lower arms
        const Rgb<unsigned char> p = red ? Rgb<unsigned char>(255, 0, 0) : colour.data()[i];
        expected += std::string{static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue)};
    }
    EXPECT_TRUE(raster.str() == expected);
    EXPECT_EQ(colour.data()[0], Rgb<unsigned char>(0, 100, 200));  // marked on a copy

    std::ostringstream eps;
    write_marked_image(colour, corners, eps, "out.eps");
    EXPECT_NE(eps.str().find("%%BoundingBox: 0 0 4 3\n"), std::string::npos);
    EXPECT_NE(eps.str().find(" /ASCII85Decode filter false 3 colorimage\n"), std::string::npos);
    EXPECT_NE(eps.str().find("~>\n.5 .5 translate\n"), std::string::npos);
    EXPECT_NE(eps.str().find("\n0 0 c\nend restore\n%%EOF\n"), std::string::npos);
}

// The tool's files and standard output carry exactly what write_marked_image
// gives for the corners the tool lists.
TEST(MarkedImage, ToolWritesTheSameBytes) {
    const std::string sample = std::string(SOURCE_DIR) + "/samples/rocket.pgm";
    const test_support::ProcessResult list = test_support::run_process({SEGCORNER_BINARY, "-l", sample});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<ImageRef> corners;
    std::istringstream lines(list.out);
    for (int x, y; lines >> x >> y;) corners.push_back(ImageRef(x, y));
    ASSERT_FALSE(corners.empty());

    Image<unsigned char> image;
    std::ifstream in(sample, std::ios::binary);
    img_load(image, in);

    const test_support::ProcessResult standard = test_support::run_process({SEGCORNER_BINARY, sample});
    ASSERT_EQ(standard.status, 0) << standard.err;
    EXPECT_TRUE(standard.out == marked(image, corners, "")) << "standard output";

    char dir_template[] = "/tmp/segcorner_marked_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    for (const char* name : {"out.eps", "out.EPS", "out.ps", "out.png", "out.jpeg"}) {
        const std::string path = dir + "/" + name;
        const test_support::ProcessResult run = test_support::run_process({SEGCORNER_BINARY, sample, path});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(read_file(path) == marked(image, corners, name)) << name;
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());
}

}  // namespace
