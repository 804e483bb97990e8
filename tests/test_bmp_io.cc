// BMP input and output: our writer's byte layout and read-back, the header
// variants of other writers (longer information headers, pixel offsets,
// short palettes, top-down rows), and every refused file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

using namespace Lumo;
using namespace std::string_literals;

namespace {

std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}
std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// Palette of n entries, entry i being (blue, green, red, 0) from `colour(i)`.
template <class F>
std::string palette(int n, F colour) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const Rgb<unsigned char> c = colour(i);
        s += {static_cast<char>(c.blue), static_cast<char>(c.green), static_cast<char>(c.red), 0};
    }
    return s;
}
Rgb<unsigned char> grey_level(int v) {
    const unsigned char b = static_cast<unsigned char>(v);
    return Rgb<unsigned char>(b, b, b);
}
std::string identity_palette(int n) { return palette(n, grey_level); }

// A hand-made bitmap. The data offset follows the palette and gap unless set.
struct BmpFile {
    std::uint32_t info_size = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    unsigned bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    std::string palette = identity_palette(256);
    std::string gap;
    std::string rows = "\x07\0\0\0"s;
    long long data_offset = -1;

    std::string bytes() const {
        const std::uint32_t offset = data_offset >= 0
                                         ? static_cast<std::uint32_t>(data_offset)
                                         : static_cast<std::uint32_t>(14 + info_size + palette.size() + gap.size());
        std::string info = le32(info_size) + le32(static_cast<std::uint32_t>(width)) +
                           le32(static_cast<std::uint32_t>(height)) + le16(1) + le16(bits) + le32(compression) +
                           le32(static_cast<std::uint32_t>(rows.size())) + le32(2835) + le32(2835) +
                           le32(colours_used) + le32(0);
        info.resize(info_size, '\x5a');  // fields of the longer headers, never read
        return "BM" + le32(static_cast<std::uint32_t>(offset + rows.size())) + le32(0) + le32(offset) + info +
               palette + gap + rows;
    }
};

BmpFile colour_file(int width, int height, const std::string& rows) {
    BmpFile f;
    f.bits = 24;
    f.width = width;
    f.height = height;
    f.palette = "";
    f.rows = rows;
    return f;
}

std::vector<int> pixels(const Image<unsigned char>& image) {
    return std::vector<int>(image.data(), image.data() + image.totalsize());
}

std::vector<int> load(const std::string& data) {
    std::istringstream in(data);
    Image<unsigned char> image;
    img_load(image, in);
    return pixels(image);
}

// Takes what the reader writes to the standard error stream.
struct ErrorCapture {
    std::ostringstream text;
    std::streambuf* saved = std::cerr.rdbuf(text.rdbuf());
    ~ErrorCapture() { std::cerr.rdbuf(saved); }
};

// A stream that cannot seek or tell its position, like a pipe.
struct PipeBuffer : std::streambuf {
    std::string data;
    explicit PipeBuffer(std::string d) : data(std::move(d)) { setg(&data[0], &data[0], &data[0] + data.size()); }
};

unsigned char cie(int r, int g, int b) {
    unsigned char grey;
    Pixel::CIE<Rgb<unsigned char>, unsigned char>::convert(Rgb<unsigned char>(r, g, b), grey);
    return grey;
}

TEST(BmpOutput, ByteLayouts) {
    Image<unsigned char> grey(ImageRef(3, 2));
    const unsigned char values[] = {1, 2, 3, 4, 5, 6};
    std::copy(values, values + 6, grey.data());
    std::ostringstream g;
    BMP::writeBMP<unsigned char>(grey, g);
    const std::string header = "BM" + le32(1086) + le32(0) + le32(1078) + le32(40) + le32(3) + le32(2) + le16(1) +
                               le16(8) + le32(0) + le32(8) + le32(0) + le32(0) + le32(0) + le32(0);
    std::string ramp;  // entry i is four bytes of value i, the fourth one included
    for (int i = 0; i < 256; ++i) ramp += std::string(4, static_cast<char>(i));
    ASSERT_EQ(g.str().size(), 1086u);
    EXPECT_EQ(g.str().substr(0, 54), header);
    EXPECT_EQ(g.str().substr(54, 1024), ramp);
    EXPECT_EQ(g.str().substr(1078), "\4\5\6\0\1\2\3\0"s);  // bottom row first, one pad byte each

    Image<Rgb<unsigned char>> colour(ImageRef(1, 1));
    colour[ImageRef(0, 0)] = Rgb<unsigned char>(10, 20, 30);
    std::ostringstream c;
    BMP::writeBMP<Rgb<unsigned char>>(colour, c);
    EXPECT_EQ(c.str(), "BM" + le32(58) + le32(0) + le32(54) + le32(40) + le32(1) + le32(1) + le16(1) + le16(24) +
                           le32(0) + le32(4) + std::string(16, '\0') + "\x1e\x14\x0a\0"s);

    struct Size {
        int width, height;
        std::size_t grey_bytes, colour_bytes;
    } sizes[] = {{4, 1, 1078 + 4, 54 + 12}, {5, 2, 1078 + 16, 54 + 32}, {0, 5, 1078, 54}};
    for (const Size& s : sizes) {
        std::ostringstream go, co;
        BMP::writeBMP<unsigned char>(Image<unsigned char>(ImageRef(s.width, s.height)), go);
        BMP::writeBMP<Rgb<unsigned char>>(Image<Rgb<unsigned char>>(ImageRef(s.width, s.height)), co);
        EXPECT_EQ(go.str().size(), s.grey_bytes) << s.width;
        EXPECT_EQ(co.str().size(), s.colour_bytes) << s.width;
        EXPECT_EQ(go.str().substr(22, 4), le32(static_cast<std::uint32_t>(s.height)));
        EXPECT_EQ(go.str().substr(34, 4), le32(static_cast<std::uint32_t>(s.grey_bytes - 1078)));
    }
}

TEST(BmpRoundTrip, OurFilesReadBack) {
    for (int width = 1; width <= 5; ++width) {
        Image<unsigned char> grey(ImageRef(width, 3));
        Image<Rgb<unsigned char>> colour(ImageRef(width, 3));
        std::vector<int> expected_colour;
        for (int i = 0; i < grey.totalsize(); ++i) {
            grey.data()[i] = static_cast<unsigned char>(37 * i + 250);
            colour.data()[i] = Rgb<unsigned char>(static_cast<unsigned char>(91 * i),
                                                  static_cast<unsigned char>(13 * i + 7),
                                                  static_cast<unsigned char>(255 - 29 * i));
            expected_colour.push_back(cie(colour.data()[i].red, colour.data()[i].green, colour.data()[i].blue));
        }
        std::ostringstream g, c;
        BMP::writeBMP<unsigned char>(grey, g);
        BMP::writeBMP<Rgb<unsigned char>>(colour, c);

        ErrorCapture notices;
        std::istringstream gin(g.str()), cin(c.str());
        Image<unsigned char> back_grey, back_colour;
        img_load(back_grey, gin);
        img_load(back_colour, cin);
        EXPECT_EQ(back_grey.size(), ImageRef(width, 3));
        EXPECT_EQ(pixels(back_grey), pixels(grey)) << width;
        EXPECT_EQ(pixels(back_colour), expected_colour) << width;
        EXPECT_EQ(notices.text.str(), "");
    }
}

TEST(BmpInput, RowOrderAndHeaderVariants) {
    BmpFile bottom_up;
    bottom_up.height = 2;
    bottom_up.rows = "\1\0\0\0\2\0\0\0"s;
    EXPECT_EQ(load(bottom_up.bytes()), (std::vector<int>{2, 1}));

    BmpFile top_down = bottom_up;
    top_down.height = -2;
    EXPECT_EQ(load(top_down.bytes()), (std::vector<int>{1, 2}));

    // Blue, green, red per pixel; width 1 pads each row with one byte.
    BmpFile red = colour_file(1, 2, "\0\0\xff\0\xc8\x96\x64\0"s);
    EXPECT_EQ(load(red.bytes()), (std::vector<int>{140, 76}));

    // The information headers of other writers, and pixels placed further on.
    for (std::uint32_t info_size : {52u, 56u, 108u, 124u}) {
        BmpFile grey = bottom_up;
        grey.info_size = info_size;
        EXPECT_EQ(load(grey.bytes()), (std::vector<int>{2, 1})) << info_size;
        BmpFile colour = red;
        colour.info_size = info_size;
        EXPECT_EQ(load(colour.bytes()), (std::vector<int>{140, 76})) << info_size;
    }
    BmpFile v5 = red;
    v5.info_size = 124;
    EXPECT_EQ(v5.bytes().substr(10, 4), le32(138));
    v5.gap = "unused bytes";
    EXPECT_EQ(load(v5.bytes()), (std::vector<int>{140, 76}));

    // A 24-bit file's optional palette is skipped with the gap before the rows.
    BmpFile with_palette = red;
    with_palette.colours_used = 2;
    with_palette.gap = identity_palette(2);
    EXPECT_EQ(load(with_palette.bytes()), (std::vector<int>{140, 76}));
}

TEST(BmpInput, Palettes) {
    struct Case {
        const char* what;
        int colours_used;
        std::string palette;
        std::string rows;
        std::vector<int> pixels;
    } cases[] = {
        {"full identity ramp", 0, identity_palette(256), "\0\x7f\xff\0"s, {0, 127, 255}},
        {"16-entry identity ramp", 16, identity_palette(16), "\0\x0f\x05\0"s, {0, 15, 5}},
        {"16-entry ramp of other levels", 16, palette(16, [](int i) { return grey_level(17 * i); }),
         "\0\x0f\x05\0"s, {0, cie(255, 255, 255), cie(85, 85, 85)}},
        {"reversed ramp", 0, palette(256, [](int i) { return grey_level(255 - i); }), "\0\x7f\xff\0"s,
         {cie(255, 255, 255), cie(128, 128, 128), 0}},
        {"colour palette", 3, "\0\0\xff\0\0\xff\0\0\xff\0\0\0"s, "\2\1\0\0"s, {29, 149, 76}},
    };
    for (const Case& c : cases) {
        BmpFile f;
        f.width = 3;
        f.colours_used = static_cast<std::uint32_t>(c.colours_used);
        f.palette = c.palette;
        f.rows = c.rows;
        ErrorCapture notices;
        EXPECT_EQ(load(f.bytes()), c.pixels) << c.what;
        EXPECT_EQ(notices.text.str(), "") << c.what;  // the library never prints
    }
}

TEST(BmpInput, PipeStreams) {
    // The gap before the rows is read over, not sought.
    BmpFile f = colour_file(1, 1, "\0\0\xff\0"s);
    f.info_size = 124;
    f.gap = std::string(5000, 'x');
    PipeBuffer pipe(f.bytes());
    std::istream in(&pipe);
    Image<unsigned char> image;
    img_load(image, in);
    EXPECT_EQ(pixels(image), std::vector<int>{76});

    // A tiny file declaring 400 MB of pixels: refused at the first missing row.
    BmpFile huge;
    huge.width = 20000;
    huge.height = 20000;
    PipeBuffer short_pipe(huge.bytes());
    std::istream short_in(&short_pipe);
    try {
        img_load(image, short_in);
        FAIL();
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        EXPECT_EQ(e.message, "Image input: BMP file ends inside its pixel rows");
    }
}

// Which error loading `data` gives, from a string stream or from a pipe.
std::string load_error(const std::string& data, bool pipe) {
    PipeBuffer buffer(data);
    std::istream piped(&buffer);
    std::istringstream file(data);
    Image<unsigned char> image;
    ErrorCapture notices;
    try {
        img_load(image, pipe ? piped : static_cast<std::istream&>(file));
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        return "malformed: " + e.message;
    } catch (const Exceptions::Image_IO::UnsupportedImageType& e) {
        return "unsupported: " + e.message;
    } catch (const Exceptions::All& e) {
        return "other: " + e.message;
    }
    return "(loaded)";
}

TEST(BmpInput, RefusedFiles) {
    auto with = [](auto change) {
        BmpFile f;
        change(f);
        return f.bytes();
    };
    const std::string valid = BmpFile().bytes();
    const std::string unsupported = "unsupported: Image input: Unsupported image type.";
    const std::string header_end = "BMP file ends inside its header";
    const std::string rows_end = "BMP file ends inside its pixel rows";
    struct Case {
        std::string data;
        std::string text;
        std::string pipe_text = "";  // when a pipe, which cannot tell its length, fails later
    } cases[] = {
        {"B", header_end},
        {"BA" + valid.substr(2), "BMP files must start with 'BM'"},
        {valid.substr(0, 16), header_end},
        {valid.substr(0, 53), header_end},
        {with([](BmpFile& f) { f.info_size = 12; }), "Unknown BMP information header size 12"},
        {with([](BmpFile& f) { f.info_size = 64; }), "Unknown BMP information header size 64"},
        {with([](BmpFile& f) { f.width = 0; }), "Bad BMP image size 0 x 1"},
        {with([](BmpFile& f) { f.width = -3; }), "Bad BMP image size -3 x 1"},
        {with([](BmpFile& f) { f.height = 0; }), "Bad BMP image size 1 x 0"},
        {with([](BmpFile& f) { f.height = INT_MIN; }), "Bad BMP image size 1 x -2147483648"},
        {with([](BmpFile& f) { f.width = 1 << 30, f.bits = 24; }), "BMP image too large: 1073741824 x 1"},
        {with([](BmpFile& f) { f.width = 50000, f.height = -50000; }), "BMP image too large: 50000 x 50000"},
        {with([](BmpFile& f) { f.colours_used = 257; }), "BMP palette of 257 colours is too long"},
        {with([](BmpFile& f) { f.data_offset = 54; }), "BMP pixel data offset 54 points into the headers or palette"},
        {with([](BmpFile& f) { f.data_offset = 1077; }),
         "BMP pixel data offset 1077 points into the headers or palette"},
        {with([](BmpFile& f) { f.colours_used = 7, f.palette = identity_palette(7); }),
         "BMP pixel index 7 is past the palette of 7 colours"},
        {with([](BmpFile& f) { f.colours_used = 2, f.palette = "\0\0\0\0\1\2\3\0"s; }),
         "BMP pixel index 7 is past the palette of 2 colours"},
        {valid.substr(0, 600), rows_end, "BMP file ends inside its palette"},
        {with([](BmpFile& f) { f.gap = "gap"; }).substr(0, 1080), rows_end, "BMP file ends before its pixel rows"},
        {with([](BmpFile& f) { f.rows = "\1\0"s; }), rows_end},  // padding missing
        {with([](BmpFile& f) { f.height = 2; }), rows_end},
        {with([](BmpFile& f) { f.bits = 1; }), ""},
        {with([](BmpFile& f) { f.bits = 4; }), ""},
        {with([](BmpFile& f) { f.bits = 12; }), ""},
        {with([](BmpFile& f) { f.bits = 16; }), ""},
        {with([](BmpFile& f) { f.bits = 32; }), ""},
        {with([](BmpFile& f) { f.compression = 1; }), ""},
        {with([](BmpFile& f) { f.compression = 3, f.bits = 24; }), ""},
    };
    for (const Case& c : cases) {
        for (bool pipe : {false, true}) {
            const std::string& text = pipe && !c.pipe_text.empty() ? c.pipe_text : c.text;
            const std::string expected = text.empty() ? unsupported : "malformed: Image input: " + text;
            EXPECT_EQ(load_error(c.data, pipe), expected) << (pipe ? "pipe" : "file");
        }
    }
}

}  // namespace
