// BMP input and output: our writer's byte layout and read-back, the header
// variants of other writers (longer information headers, pixel offsets,
// short palettes, top-down rows), and every refused file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/bmp/bmp_pixels.h"
#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"
#include "tests/support/bmp_file.h"

using namespace Lumo;
using namespace std::string_literals;

namespace {

using test_support::bgr;
using test_support::bmp_file;
using test_support::bmp_grey_palette;
using test_support::le16;
using test_support::le32;

// Palette of n entries, entry i being (blue, green, red, 0) from `colour(i)`.
template <class F>
std::string palette(int n, F colour) {
    return test_support::bmp_palette(n, [&colour](int i) {
        // The fields are reordered by name, since Rgb takes red first while a palette entry stores
        // blue first.
        const Rgb<unsigned char> c = colour(i);
        return bgr{c.blue, c.green, c.red};
    });
}
// Values wrap modulo 256 in the cast, so callers keep v within 0 to 255; the ramps below reach 17
// * 15 = 255 at most.
Rgb<unsigned char> grey_level(int v) {
    const unsigned char b = static_cast<unsigned char>(v);
    return Rgb<unsigned char>(b, b, b);
}
std::string identity_palette(int n) { return bmp_grey_palette(n); }

// A one-pixel 8-bit file with the identity palette; the fields of longer
// headers hold a filler that must never be read.
bmp_file one_pixel_file() {
    bmp_file f;
    f.header_fill = '\x5a';
    f.palette = identity_palette(256);
    // One pixel of index 7 and three pad bytes, as every stored row fills a multiple of four
    // bytes. Index 7 matters to the refusal tests, where palettes of 7 and 2 colours make it
    // invalid. The s suffix keeps the zero bytes, at which a plain C string would end.
    f.pixels = "\x07\0\0\0"s;
    return f;
}

// The caller supplies rows exactly as stored: blue, green, red per pixel, padded to four bytes,
// and the bottom row first unless the height is negative. The palette is emptied because 24-bit
// pixels carry their colours themselves.
bmp_file colour_file(int width, int height, const std::string& rows) {
    bmp_file f = one_pixel_file();
    f.bits = 24;
    f.width = width;
    f.height = height;
    f.palette = "";
    f.pixels = rows;
    return f;
}

// Samples become ints so that they compare with plain lists of numbers and print as numbers when a
// check fails.
std::vector<int> pixels(const Image<unsigned char>& image) {
    return std::vector<int>(image.data(), image.data() + image.totalsize());
}

// Loads through the public entry point into a grey image, so colour files come back as one grey
// value per pixel, top row first. Exceptions pass through to the caller; load_error below is the
// variant that turns them into text.
std::vector<int> load(const std::string& data) {
    std::istringstream in(data);
    Image<unsigned char> image;
    img_load(image, in);
    return pixels(image);
}

// Takes what the reader writes to the standard error stream.
struct ErrorCapture {
    // Must stay declared before saved: members are initialised in order, and the initialiser of
    // saved already uses this stream's buffer.
    std::ostringstream text;
    std::streambuf* saved = std::cerr.rdbuf(text.rdbuf());
    // Runs before text is destroyed, so std::cerr never points at a dead buffer, even when an
    // exception leaves the scope.
    ~ErrorCapture() { std::cerr.rdbuf(saved); }
};

// A stream that cannot seek or tell its position, like a pipe.
struct PipeBuffer : std::streambuf {
    std::string data;
    // The whole string becomes the read area. Nothing else is overridden, so the base class
    // reports end of file once it is used up and fails every seek or position request. The
    // pointers refer to this object's own string, so the buffer must stay where it was built. An
    // empty string gives end of file at once.
    explicit PipeBuffer(std::string d) : data(std::move(d)) { setg(&data[0], &data[0], &data[0] + data.size()); }
};

unsigned char cie(int r, int g, int b) {
    unsigned char grey;
    // Expected greys come from the library's own conversion, so the tests using this helper check
    // that the reader applies it, not which weights it has.
    Pixel::CIE<Rgb<unsigned char>, unsigned char>::convert(Rgb<unsigned char>(r, g, b), grey);
    return grey;
}

TEST(BmpOutput, ByteLayouts) {
    Image<unsigned char> grey(ImageRef(3, 2));
    const unsigned char values[] = {1, 2, 3, 4, 5, 6};
    std::copy(values, values + 6, grey.data());
    std::ostringstream g;
    BMP::writeBMP<unsigned char>(grey, g);
    // The pixel offset 1078 is 14 bytes of file header, 40 of information header and 256 * 4 of
    // palette. Each 3-pixel row is padded to 4 bytes, so two rows take 8 and the file 1086.
    const std::string header = "BM" + le32(1086) + le32(0) + le32(1078) + le32(40) + le32(3) + le32(2) + le16(1) +
                               le16(8) + le32(0) + le32(8) + le32(0) + le32(0) + le32(0) + le32(0);
    std::string ramp;  // entry i is four bytes of value i, the fourth one included
    for (int i = 0; i < 256; ++i) ramp += std::string(4, static_cast<char>(i));
    // An ASSERT rather than an EXPECT, because substr(1078) below would throw on an output shorter
    // than that.
    ASSERT_EQ(g.str().size(), 1086u);
    EXPECT_EQ(g.str().substr(0, 54), header);
    EXPECT_EQ(g.str().substr(54, 1024), ramp);
    EXPECT_EQ(g.str().substr(1078), "\4\5\6\0\1\2\3\0"s);  // bottom row first, one pad byte each

    Image<Rgb<unsigned char>> colour(ImageRef(1, 1));
    colour[ImageRef(0, 0)] = Rgb<unsigned char>(10, 20, 30);
    std::ostringstream c;
    BMP::writeBMP<Rgb<unsigned char>>(colour, c);
    // Without a palette the pixels start at 14 + 40 = 54; three colour bytes and one pad byte make
    // 58. The 16 zero bytes are the last four header fields, and the pixel 10, 20, 30 is stored
    // blue first as 1E 14 0A.
    EXPECT_EQ(c.str(), "BM" + le32(58) + le32(0) + le32(54) + le32(40) + le32(1) + le32(1) + le16(1) + le16(24) +
                           le32(0) + le32(4) + std::string(16, '\0') + "\x1e\x14\x0a\0"s);

    // Width 4 needs no padding in either format. Width 5 pads a grey row from 5 to 8 bytes and a
    // colour row from 15 to 16, giving 16 and 32 for two rows. Width 0 writes headers and no pixel
    // bytes, yet keeps its height of 5.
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
        // Byte 22 is the height field and byte 34 the size of the pixel data, which counts the
        // padding.
        EXPECT_EQ(go.str().substr(22, 4), le32(static_cast<std::uint32_t>(s.height)));
        EXPECT_EQ(go.str().substr(34, 4), le32(static_cast<std::uint32_t>(s.grey_bytes - 1078)));
    }
}

TEST(BmpRoundTrip, OurFilesReadBack) {
    // Widths 1 to 5 meet every padding length from 0 to 3 bytes, in grey rows (width bytes) and in
    // colour rows (3 * width bytes) alike.
    for (int width = 1; width <= 5; ++width) {
        Image<unsigned char> grey(ImageRef(width, 3));
        Image<Rgb<unsigned char>> colour(ImageRef(width, 3));
        std::vector<int> expected_colour;
        for (int i = 0; i < grey.totalsize(); ++i) {
            // The cast wraps, so neighbouring pixels differ strongly and a shifted or swapped row
            // shows: the first values are 250, 31 and 68.
            grey.data()[i] = static_cast<unsigned char>(37 * i + 250);
            colour.data()[i] = Rgb<unsigned char>(static_cast<unsigned char>(91 * i),
                                                  static_cast<unsigned char>(13 * i + 7),
                                                  static_cast<unsigned char>(255 - 29 * i));
            expected_colour.push_back(cie(colour.data()[i].red, colour.data()[i].green, colour.data()[i].blue));
        }
        std::ostringstream g, c;
        BMP::writeBMP<unsigned char>(grey, g);
        BMP::writeBMP<Rgb<unsigned char>>(colour, c);

        // Installed before the loads, so that anything printed while reading our own files fails
        // the last check of the loop.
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
    bmp_file bottom_up = one_pixel_file();
    bottom_up.height = 2;
    bottom_up.pixels = "\1\0\0\0\2\0\0\0"s;
    // The stored order is 1, 2 and the bottom row comes first in the file, so the image read from
    // the top is 2, 1.
    EXPECT_EQ(load(bottom_up.bytes()), (std::vector<int>{2, 1}));

    bmp_file top_down = bottom_up;
    // A negative height means the first stored row is the top one; the same bytes now load in
    // stored order.
    top_down.height = -2;
    EXPECT_EQ(load(top_down.bytes()), (std::vector<int>{1, 2}));

    // Blue, green, red per pixel; width 1 pads each row with one byte.
    bmp_file red = colour_file(1, 2, "\0\0\xff\0\xc8\x96\x64\0"s);
    // The first stored pixel is pure red, lies at the bottom and gives grey 76. The second has red
    // 100, green 150 and blue 200 and becomes the top value, 140. Reading the channels in the
    // wrong order would change both.
    EXPECT_EQ(load(red.bytes()), (std::vector<int>{140, 76}));

    // The information headers of other writers (16 and 64: OS/2 2.x, whose
    // own fields after the 40-byte layout change nothing), and pixels placed
    // further on.
    for (std::uint32_t info_size : {16u, 52u, 56u, 64u, 108u, 124u}) {
        bmp_file grey = bottom_up;
        grey.info_size = info_size;
        EXPECT_EQ(load(grey.bytes()), (std::vector<int>{2, 1})) << info_size;
        bmp_file colour = red;
        colour.info_size = info_size;
        EXPECT_EQ(load(colour.bytes()), (std::vector<int>{140, 76})) << info_size;
    }
    bmp_file v5 = red;
    v5.info_size = 124;
    // Byte 10 holds the pixel offset: 14 + 124 = 138 with no palette and no gap. It is checked
    // before the gap below moves the rows further on, where the reader must follow the offset.
    EXPECT_EQ(v5.bytes().substr(10, 4), le32(138));
    v5.gap = "unused bytes";
    EXPECT_EQ(load(v5.bytes()), (std::vector<int>{140, 76}));

    // A 24-bit file's optional palette is skipped with the gap before the rows.
    bmp_file with_palette = red;
    with_palette.colours_used = 2;
    with_palette.gap = identity_palette(2);
    EXPECT_EQ(load(with_palette.bytes()), (std::vector<int>{140, 76}));
}

TEST(BmpInput, Palettes) {
    // Index 5 of the 17-step ramp is 85, and index 0x7F of the reversed ramp is 255 - 127 = 128.
    // The colour palette holds red, green and blue as entries 0, 1 and 2, so the row 2 1 0 gives
    // the greys of blue, green and red: 29, 149, 76. Identity ramps return the index itself,
    // whatever their length.
    struct Case {
        const char* what;
        // Zero stands for the full 256 entries of an 8-bit file, as in the BMP header.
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
        bmp_file f = one_pixel_file();
        f.width = 3;
        f.colours_used = static_cast<std::uint32_t>(c.colours_used);
        f.palette = c.palette;
        f.pixels = c.rows;
        ErrorCapture notices;
        EXPECT_EQ(load(f.bytes()), c.pixels) << c.what;
        EXPECT_EQ(notices.text.str(), "") << c.what;  // the library never prints
    }
}

TEST(BmpInput, PipeStreams) {
    // The gap before the rows is read over, not sought.
    bmp_file f = colour_file(1, 1, "\0\0\xff\0"s);
    f.info_size = 124;
    // The rows start 5000 bytes after the 124-byte header, and a reader that tried to seek there
    // would fail on this stream.
    f.gap = std::string(5000, 'x');
    PipeBuffer pipe(f.bytes());
    std::istream in(&pipe);
    Image<unsigned char> image;
    img_load(image, in);
    EXPECT_EQ(pixels(image), std::vector<int>{76});

    // A tiny file declaring 400 MB of pixels: refused at the first missing row.
    bmp_file huge = one_pixel_file();
    huge.width = 20000;
    huge.height = 20000;
    // The file holds four pixel bytes for a first row of 20000. A pipe cannot tell its length, so
    // the shortage shows only when that row is read.
    PipeBuffer short_pipe(huge.bytes());
    std::istream short_in(&short_pipe);
    try {
        img_load(image, short_in);
        // Reached only when the load wrongly succeeds; an exception of another type leaves the
        // test and fails it as well.
        FAIL();
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        EXPECT_EQ(e.message, "Image input: BMP file ends inside its pixel rows");
    }
}

// Which error loading `data` gives, from a string stream or from a pipe.
std::string load_error(const std::string& data, bool pipe) {
    // Both streams are built over the same bytes, but only the one chosen by the flag is read.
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
        // No expected text in this document starts with "other: " or equals "(loaded)", so a wrong
        // exception type and an unexpected success both show up as a plain string mismatch.
        return "other: " + e.message;
    }
    return "(loaded)";
}

// RLE8 data of a 5 x 3 picture: stored row 0 (the bottom) is a run and
// literal pixels, row 1 is jumped over, row 2 gets a run from column 1.
const std::string rle8_data = "\x02\x01"                  // 2 pixels of index 1
                              "\x00\x03\x02\x03\x04\x00"  // 3 literal pixels, padded to an even count
                              "\x00\x00"                  // end of line
                              "\x00\x02\x01\x01"          // delta: 1 right, 1 up
                              "\x02\x05"                  // 2 pixels of index 5
                              "\x00\x01"s;                // end of bitmap

// RLE4 data of a 5 x 2 picture: a run alternating two indices, then five
// literal indices in three bytes and a pad byte.
const std::string rle4_data = "\x05\x12\x00\x00\x00\x05\x34\x56\x70\x00\x00\x01"s;

bmp_file rle_file(unsigned bits, int width, int height, const std::string& data) {
    bmp_file f = one_pixel_file();
    f.bits = bits;
    // Compression 1 is RLE8 and 2 is RLE4, so bits must be 8 or 4 here. The palette follows with 1
    // << bits entries, 256 or 16, which makes every index the data can express valid and equal to
    // its grey level.
    f.compression = bits == 8 ? 1 : 2;
    f.width = width;
    f.height = height;
    f.palette = identity_palette(1 << bits);
    f.pixels = data;
    return f;
}

// 16- and 32-bit pixels, little-endian.
std::string pixels16(std::initializer_list<unsigned> values) {
    // No padding is added: an odd number of pixels in a row leaves it two bytes short, and the
    // caller appends them, as the three-pixel 5-5-5 case does.
    std::string s;
    for (unsigned v : values) s += le16(v);
    return s;
}
std::string pixels32(std::initializer_list<std::uint32_t> values) {
    // Each value fills four bytes, so rows of 32-bit pixels never need padding.
    std::string s;
    for (std::uint32_t v : values) s += le32(v);
    return s;
}

// Masks are given in the order red, green, blue and optionally alpha. The default of no masks
// suits compression 0; compressions 3 and 6 are tested with masks both after a 40-byte header and
// in longer ones.
bmp_file true_colour(unsigned bits, std::uint32_t compression, int width, int height, const std::string& rows,
                     std::vector<std::uint32_t> masks = {}, std::uint32_t info_size = 40) {
    bmp_file f = colour_file(width, height, rows);
    f.bits = bits;
    f.compression = compression;
    f.masks = std::move(masks);
    f.info_size = info_size;
    return f;
}

// What the reader hands out, top row first: its channel count and samples.
struct Rows {
    int channels;
    std::vector<int> samples;
    bool operator==(const Rows& o) const { return channels == o.channels && samples == o.samples; }
};
// Lets a failed comparison print the channel count and the samples.
std::ostream& operator<<(std::ostream& out, const Rows& r) {
    out << r.channels << " channels:";
    for (int v : r.samples) out << ' ' << v;
    return out;
}

Rows delivered(std::istream& in) {
    const std::unique_ptr<RowSource> reader = open_image_reader(in);
    // The cast comes first so that the whole product is computed in std::size_t. The buffer must
    // hold every row, since the call below asks for all of them at once.
    std::vector<unsigned char> samples(static_cast<std::size_t>(reader->x_size()) * reader->y_size() *
                                       reader->channels());
    reader->read_pixel_lines(samples.data(), static_cast<unsigned long>(reader->y_size()));
    return Rows{reader->channels(), std::vector<int>(samples.begin(), samples.end())};
}

TEST(BmpInput, EveryDepthAndEncoding) {
    // Index 0 is red 200 and every other index blue 150. As these are not greys, the reader hands
    // out three channels, while the identity palettes below yield one.
    const auto red_and_blue = [](int i) { return i == 0 ? bgr{0, 0, 200} : bgr{150, 0, 0}; };
    bmp_file one_bit = one_pixel_file();
    one_bit.bits = 1;
    one_bit.width = 10;
    one_bit.height = 2;
    one_bit.palette = test_support::bmp_palette(2, red_and_blue);
    // The highest bit is the leftmost pixel. A0 40 is the bottom row, with index 1 at columns 0, 2
    // and 9; 01 C0 is the top row, with index 1 at columns 7, 8 and 9. Ten pixels take two bytes,
    // and two more pad the row.
    one_bit.pixels = "\xA0\x40\0\0\x01\xC0\0\0"s;  // bottom row: 1 at column 7, 8 and 9
    bmp_file two_bit = one_bit;
    two_bit.bits = 2;
    two_bit.width = 5;
    two_bit.height = 1;
    two_bit.palette = identity_palette(4);
    // 1B is 00 01 10 11 in binary and the top two bits of 80 are 10; the remaining bits are
    // unused.
    two_bit.pixels = "\x1B\x80\0\0"s;  // 0 1 2 3 2
    bmp_file four_bit = two_bit;
    four_bit.bits = 4;
    four_bit.width = 3;
    four_bit.palette = identity_palette(16);
    // The high half of each byte comes first, so the low half of 70 is left over at this odd width
    // and must not become a pixel.
    four_bit.pixels = "\xF0\x70\0\0"s;  // 15 0 7

    bmp_file os2_palette = one_pixel_file();
    os2_palette.info_size = 12;
    os2_palette.width = 2;
    // The last argument makes entries three bytes long, as the 12-byte OS/2 header has them.
    // Reading four bytes per entry would shift every colour after the first.
    os2_palette.palette = test_support::bmp_palette(256, red_and_blue, 3);
    os2_palette.pixels = "\x01\x00\0\0"s;
    bmp_file os2_colour = colour_file(1, 1, "\x10\x20\x30\0"s);
    os2_colour.info_size = 12;

    // Pixel 0x0020 has green 1 of 6 bits, widened to 1 << 2 = 4; pixel 0x8000 has red 16 of 5
    // bits, widened to 16 << 3 | 16 >> 2 = 132.
    const std::vector<std::uint32_t> rgb565 = {0xF800, 0x07E0, 0x001F};
    // The top bit belongs to no channel: 0x8001 is only blue 1, widened to 8.
    const std::vector<std::uint32_t> rgb555 = {0x7C00, 0x03E0, 0x001F};
    const std::vector<std::uint32_t> rgb444 = {0x0F00, 0x00F0, 0x000F};
    const std::vector<std::uint32_t> xrgb = {0xFF0000, 0xFF00, 0xFF};
    // Red in the low byte, a 3-bit green, a 1-bit blue: any contiguous masks.
    const std::vector<std::uint32_t> odd_masks = {0x000000FF, 0x00000700, 0x80000000};
    // The fourth mask is accepted but yields no sample: 0x80010203 is delivered as 1, 2, 3.
    const std::vector<std::uint32_t> alpha_and_xrgb = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

    // In the RLE cases, pixels that no code sets are index 0, and the first codes describe the
    // bottom row. For the delta past the edge, 01 04 sets column 0 of the bottom row, 00 02 09 01
    // moves 9 right and 1 up in an image 4 wide, and the run 02 05 then sets nothing. For the
    // literal past the edge, two pixels are already set, so only the first two of its three fit,
    // and its pad byte is still consumed.
    struct Case {
        const char* what;
        std::string file;
        Rows rows;
    } cases[] = {
        {"1-bit palette", one_bit.bytes(),
         {3, {200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 0, 0, 150, 0, 0, 150,
              0, 0, 150,  // the top row, stored last
              0, 0, 150, 200, 0, 0, 0, 0, 150, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0,
              0, 0, 150}}},
        {"2-bit grey palette", two_bit.bytes(), {1, {0, 1, 2, 3, 2}}},
        {"4-bit grey palette, odd width", four_bit.bytes(), {1, {15, 0, 7}}},
        {"OS/2 header, 3-byte palette entries", os2_palette.bytes(), {3, {0, 0, 150, 200, 0, 0}}},
        {"OS/2 header, 24 bits", os2_colour.bytes(), {3, {0x30, 0x20, 0x10}}},
        {"OS/2 header, 16 bits, 5-5-5", true_colour(16, 0, 2, 1, pixels16({0x7C00, 0x0010}), {}, 12).bytes(),
         {3, {255, 0, 0, 0, 0, 132}}},
        {"OS/2 header, 32 bits", true_colour(32, 0, 1, 1, pixels32({0x00102030}), {}, 12).bytes(),
         {3, {0x10, 0x20, 0x30}}},
        {"16 bits, 5-5-5 without masks", true_colour(16, 0, 3, 1, pixels16({0x7FFF, 0x7C00, 0x8001}) + "\0\0"s).bytes(),
         {3, {255, 255, 255, 255, 0, 0, 0, 0, 8}}},
        {"16 bits, BITFIELDS 5-6-5", true_colour(16, 3, 2, 1, pixels16({0x0020, 0x8000}), rgb565).bytes(),
         {3, {0, 4, 0, 132, 0, 0}}},
        {"16 bits, BITFIELDS 5-5-5 in a 56-byte header",
         true_colour(16, 3, 2, 1, pixels16({0x03E0, 0x0010}), rgb555, 56).bytes(), {3, {0, 255, 0, 0, 0, 132}}},
        {"16 bits, BITFIELDS 4-4-4, top-down",
         true_colour(16, 3, 2, -2, pixels16({0x0F00, 0x0080, 0x0008, 0x0FFF}), rgb444).bytes(),
         {3, {255, 0, 0, 0, 136, 0, 0, 0, 136, 255, 255, 255}}},
        {"32 bits without masks, the top byte ignored",
         true_colour(32, 0, 2, 1, pixels32({0xFF102030, 0x00A0B0C0})).bytes(), {3, {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0}}},
        {"32 bits, BITFIELDS in the v5 header, alpha ignored",
         true_colour(32, 3, 1, 2, pixels32({0x80010203, 0x7F040506}), alpha_and_xrgb, 124).bytes(),
         {3, {4, 5, 6, 1, 2, 3}}},
        {"32 bits, ALPHABITFIELDS after a 40-byte header",
         true_colour(32, 6, 1, 1, pixels32({0x11223344}), alpha_and_xrgb).bytes(), {3, {0x22, 0x33, 0x44}}},
        {"32 bits, unusual masks", true_colour(32, 3, 1, -1, pixels32({0x800005AB}), odd_masks).bytes(),
         {3, {0xAB, 182, 255}}},
        {"RLE8 with a literal, a delta and unset pixels", rle_file(8, 5, 3, rle8_data).bytes(),
         {1, {0, 5, 5, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4}}},
        {"RLE4 with a run and a padded literal", rle_file(4, 5, 2, rle4_data).bytes(),
         {1, {3, 4, 5, 6, 7, 1, 2, 1, 2, 1}}},
        {"RLE8 ending at its end of line", rle_file(8, 2, 1, "\x02\x09\x00\x00\x00\x01"s).bytes(), {1, {9, 9}}},
        // Past the right edge, runs, literals and deltas stop at the edge and
        // the rest of the row's codes set nothing, as other readers have it.
        {"RLE8 run past the right edge", rle_file(8, 4, 2, "\x05\x01\x00\x00\x02\x07\x00\x01"s).bytes(),
         {1, {7, 7, 0, 0, 1, 1, 1, 1}}},
        {"RLE8 literal past the right edge",
         rle_file(8, 4, 2, "\x02\x01\x00\x03\x01\x02\x03\x00\x00\x01"s).bytes(), {1, {0, 0, 0, 0, 1, 1, 1, 2}}},
        {"RLE8 codes after the edge until the end of line",
         rle_file(8, 4, 2, "\x05\x01\x03\x02\x00\x00\x01\x03\x00\x01"s).bytes(), {1, {3, 0, 0, 0, 1, 1, 1, 1}}},
        {"RLE8 delta past the right edge",
         rle_file(8, 4, 2, "\x01\x04\x00\x02\x09\x01\x02\x05\x00\x01"s).bytes(), {1, {0, 0, 0, 0, 4, 0, 0, 0}}},
        {"RLE4 run past the right edge of an odd width", rle_file(4, 3, 1, "\x04\x12\x00\x01"s).bytes(),
         {1, {1, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every file is read twice, from a seekable stream and from a pipe, and both must deliver
        // the same rows.
        std::istringstream file(c.file);
        EXPECT_EQ(delivered(file), c.rows);
        PipeBuffer pipe(c.file);
        std::istream piped(&pipe);
        EXPECT_EQ(delivered(piped), c.rows);
    }
}

TEST(BmpInput, ChannelsWidenByBitReplication) {
    EXPECT_EQ(BMP::Internal::widen_to_8_bits(0, 5), 0);
    // The largest value of every width must reach exactly 255; a plain shift would leave 5-bit
    // white at 248.
    for (unsigned bits = 1; bits <= 8; ++bits) EXPECT_EQ(BMP::Internal::widen_to_8_bits((1u << bits) - 1, bits), 255);
    for (unsigned v = 0; v < 32; ++v) EXPECT_EQ(BMP::Internal::widen_to_8_bits(v, 5), (v << 3 | v >> 2)) << v;
    for (unsigned v = 0; v < 64; ++v) EXPECT_EQ(BMP::Internal::widen_to_8_bits(v, 6), (v << 2 | v >> 4)) << v;
    // The two bits 01 repeat four times: 01 01 01 01 is 0x55.
    EXPECT_EQ(BMP::Internal::widen_to_8_bits(1, 2), 0x55);
    EXPECT_EQ(BMP::Internal::widen_to_8_bits(5, 3), 0xB6);  // 101 101 10
    EXPECT_EQ(BMP::Internal::widen_to_8_bits(0xA5, 8), 0xA5);
}

TEST(BmpInput, RefusedFiles) {
    // Applies one change to an otherwise valid file before its bytes are built, so each refusal
    // has a single cause.
    auto with = [](auto change) {
        bmp_file f = one_pixel_file();
        change(f);
        return f.bytes();
    };
    const std::string valid = one_pixel_file().bytes();
    const std::string header_end = "BMP file ends inside its header";
    const std::string rows_end = "BMP file ends inside its pixel rows";
    const std::string rle_end = "BMP file ends inside its RLE data";
    // 50000 * 50000 is 2,500,000,000 pixels, above the largest int, 2,147,483,647.
    const std::string too_many_pixels =
        "BMP image of 50000 x 50000 pixels is too large to load whole (at most 2147483647 pixels)";
    const std::string rle8 = rle_file(8, 5, 3, rle8_data).bytes();
    const auto rle8_with = [](const std::string& data) { return rle_file(8, 4, 2, data).bytes(); };
    // One 16-bit pixel and two pad bytes; the masks follow the 40-byte header, at bytes 54 to 65.
    const auto colour16 = [](std::vector<std::uint32_t> masks) {
        return true_colour(16, 3, 1, 1, "\0\0\0\0"s, std::move(masks)).bytes();
    };
    struct Case {
        // The cuts sit just inside the part they break. 53 bytes is one short of the two headers,
        // 600 lies within the palette at 54 to 1077, 1080 within the three-byte gap from 1078, and
        // 62 leaves two of the three masks. Offset 1077 is one byte before the end of the palette.
        std::string data;
        std::string text;           // after "Image input: "
        bool unsupported = false;   // UnsupportedImageType rather than MalformedImage
        // A seekable file is refused early because its length cannot hold the declared rows, while
        // a pipe fails where reading actually stops. Cut at 600 bytes, the first reports missing
        // rows and the second a missing palette. Empty means that both give the same text.
        std::string pipe_text = ""; // when a pipe, which cannot tell its length, fails later
        bool pipe_unsupported = false;
    } cases[] = {
        {"B", header_end},
        {"BA" + valid.substr(2), "BMP files must start with 'BM'"},
        {valid.substr(0, 16), header_end},
        {valid.substr(0, 53), header_end},
        {with([](bmp_file& f) { f.info_size = 20; }), "Unknown BMP information header size 20"},
        {with([](bmp_file& f) { f.width = 0; }), "Bad BMP image size 0 x 1"},
        {with([](bmp_file& f) { f.width = -3; }), "Bad BMP image size -3 x 1"},
        {with([](bmp_file& f) { f.height = 0; }), "Bad BMP image size 1 x 0"},
        {with([](bmp_file& f) { f.height = INT_MIN; }), "Bad BMP image size 1 x -2147483648"},
        {with([](bmp_file& f) { f.width = 1 << 30, f.bits = 24; }), "BMP image too large: 1073741824 x 1"},
        // Read as a whole image, more pixels than an image holds: a file is
        // refused for its length, a pipe for its size.
        {with([](bmp_file& f) { f.width = 50000, f.height = -50000; }), rows_end, false, too_many_pixels, true},
        {with([](bmp_file& f) { f.width = 50000, f.height = -50000, f.bits = 1; }), rows_end, false, too_many_pixels,
         true},
        {with([](bmp_file& f) { f.colours_used = 257; }), "BMP palette of 257 colours is too long"},
        {with([](bmp_file& f) { f.data_offset = 54; }), "BMP pixel data offset 54 points into the headers or palette"},
        {with([](bmp_file& f) { f.data_offset = 1077; }),
         "BMP pixel data offset 1077 points into the headers or palette"},
        {with([](bmp_file& f) { f.colours_used = 7, f.palette = identity_palette(7); }),
         "BMP pixel index 7 is past the palette of 7 colours"},
        {with([](bmp_file& f) { f.colours_used = 2, f.palette = "\0\0\0\0\1\2\3\0"s; }),
         "BMP pixel index 7 is past the palette of 2 colours"},
        {valid.substr(0, 600), rows_end, false, "BMP file ends inside its palette"},
        {with([](bmp_file& f) { f.gap = "gap"; }).substr(0, 1080), rows_end, false,
         "BMP file ends before its pixel rows"},
        {with([](bmp_file& f) { f.pixels = "\1\0"s; }), rows_end},  // padding missing
        {with([](bmp_file& f) { f.height = 2; }), rows_end},

        // Features named in the refusal.
        {with([](bmp_file& f) { f.bits = 12; }), "BMP with 12 bits per pixel is not supported", true},
        {with([](bmp_file& f) { f.bits = 0; }), "BMP with 0 bits per pixel is not supported", true},
        {with([](bmp_file& f) { f.compression = 4; }), "BMP compression 4 (JPEG) is not supported", true},
        {with([](bmp_file& f) { f.compression = 5; }), "BMP compression 5 (PNG) is not supported", true},
        {with([](bmp_file& f) { f.compression = 11; }), "BMP compression 11 (CMYK) is not supported", true},
        {with([](bmp_file& f) { f.compression = 99; }), "BMP compression 99 is not supported", true},
        {with([](bmp_file& f) { f.compression = 2; }),
         "BMP compression 2 (RLE4) with 8 bits per pixel is not supported", true},
        {with([](bmp_file& f) { f.compression = 3, f.bits = 24; }),
         "BMP compression 3 (BITFIELDS) with 24 bits per pixel is not supported", true},
        // OS/2 2.x gives compression 3 and 4 meanings of its own.
        {with([](bmp_file& f) { f.info_size = 64, f.compression = 3, f.bits = 1; }),
         "BMP compression 3 (Huffman 1D) is not supported", true},
        {with([](bmp_file& f) { f.info_size = 64, f.compression = 4, f.bits = 24; }),
         "BMP compression 4 (RLE24) is not supported", true},

        // Bogus masks.
        {colour16({0xF000, 0x0F00, 0}), "BMP blue mask 0 (no blue bits) is not supported", true},
        {colour16({0xF000, 0x0A00, 0x000F}), "BMP green mask 0xA00 (bits not next to each other) is not supported",
         true},
        {colour16({0xFF80, 0x0070, 0x000F}), "BMP red mask 0xFF80 (9 bits, more than 8) is not supported", true},
        {colour16({0x1F0000, 0x07E0, 0x001F}), "BMP red mask 0x1F0000 reaches past the 16 bits of a pixel"},
        {colour16({0xF800, 0x0FE0, 0x001F}), "BMP colour masks overlap (green mask 0xFE0)"},
        {colour16({0xF800, 0x07E0, 0x001F}).substr(0, 62), header_end},  // the masks cut short
        // The masks left out, as one writer's BITFIELDS files have them.
        {[] { bmp_file f = true_colour(16, 3, 1, 1, "\0\0\0\0"s); f.data_offset = 54; return f.bytes(); }(),
         "BMP compression 3 (BITFIELDS) colour masks missing: the pixel data starts at offset 54, where they belong"},

        // Run-length data bounded by the image (past the right edge it is clipped).
        {rle8_with("\x00\x02\x00\x02\x00\x01"s),
         "BMP RLE delta of 0, 2 at column 0 of stored row 0 moves past the last row of the 4 x 2 image"},
        {rle8_with("\x00\x02\x07\x02\x00\x01"s),
         "BMP RLE delta of 7, 2 at column 0 of stored row 0 moves past the last row of the 4 x 2 image"},
        {rle8_with("\x00\x00\x00\x00\x01\x01\x00\x01"s), "BMP RLE pixels past the last row"},
        {rle8_with("\x00\x00\x00\x00\x00\x00"s), "BMP RLE end of line past the last row"},
        {rle8_with("\x02\x01\x00\x00"s), rle_end},
        {rle8_with("\x00\x04\x01\x02"s), rle_end},  // literal pixels cut short
        {rle8.substr(0, rle8.size() - 1), rle_end},
        {rle_file(8, 2, 1, std::string(20, '\0')).bytes(), "BMP RLE end of line past the last row"},
        {rle_file(8, 1, 1, [] { std::string s; for (int i = 0; i < 10; ++i) s += "\x00\x02\x00\x00"s; return s; }())
             .bytes(),
         "BMP RLE data is longer than an image of 1 x 1 pixels can need"},
        {rle_file(4, 5, 1 << 25, "\x02\x11\x00\x01"s).bytes(),
         "BMP RLE image of 5 x 33554432 pixels is too large for the 4 bytes after its palette (each row and column "
         "counts as 64 pixels more)"},
        // Rows and width cost beyond their pixels: few pixels in many rows, or in very wide ones.
        {rle_file(8, 1, 1 << 20, "\x00\x01"s).bytes(),
         "BMP RLE image of 1 x 1048576 pixels is too large for the 2 bytes after its palette (each row and column "
         "counts as 64 pixels more)"},
        {rle_file(8, 1 << 20, 1, "\x00\x01"s).bytes(),
         "BMP RLE image of 1048576 x 1 pixels is too large for the 2 bytes after its palette (each row and column "
         "counts as 64 pixels more)"},
        {[] { bmp_file f = rle_file(8, 4, 2, "\x00\x01"s); f.height = -2; return f.bytes(); }(),
         "BMP compression 1 (RLE8) with top-down rows (a negative height)"},
        {[] { bmp_file f = rle_file(8, 4, 2, "\x00\x01\x00\x00"s); f.colours_used = 3, f.palette = identity_palette(3);
              // Replaces the data passed above with a run of one pixel of index 3, the first index
              // outside a palette of three colours. Run-length indices must be checked like those
              // of plain rows.
              f.pixels = "\x01\x03\x00\x01"s; return f.bytes(); }(),
         "BMP pixel index 3 is past the palette of 3 colours"},
    };
    for (const Case& c : cases) {
        for (bool pipe : {false, true}) {
            const std::string& text = pipe && !c.pipe_text.empty() ? c.pipe_text : c.text;
            // A pipe can differ in exception type as well as in text: the 50000 x 50000 image is
            // malformed as a short file but unsupported as a pipe.
            const bool unsupported = pipe && c.pipe_unsupported ? true : c.unsupported;
            // The parentheses on the right build a std::string first; without them two plain
            // character pointers would be added, which does not compile.
            const std::string expected = (unsupported ? "unsupported: " : "malformed: ") + ("Image input: " + text);
            EXPECT_EQ(load_error(c.data, pipe), expected) << (pipe ? "pipe" : "file");
        }
    }
}

// A caller that trusts its files scales the pixels run-length data may
// expand to.
TEST(BmpInput, TheAllowanceScaleOfTheCallersLimitsApplies) {
    const std::string file = rle_file(8, 8000, 8000, "\x00\x01"s).bytes();  // 64 Mi pixels, all unset
    // The default limits refuse the file, which shows that the success below comes from the scale
    // alone.
    EXPECT_EQ(load_error(file, false),
              "malformed: Image input: BMP RLE image of 8000 x 8000 pixels is too large for the 2 bytes after its "
              "palette (each row and column counts as 64 pixels more)");
    ReadLimits doubled;
    // The same two bytes of data now suffice for the 8000 x 8000 pixels.
    doubled.allowance_scale = 2;
    std::istringstream in(file);
    const std::unique_ptr<RowSource> reader = open_image_reader(in, doubled);
    EXPECT_EQ(reader->y_size(), 8000);
    std::vector<unsigned char> row(8000 * static_cast<std::size_t>(reader->channels()));
    // One row is enough to show that reading works under the raised limit, without a buffer for
    // all 64,000,000 pixels. The samples are not compared; an exception would fail the test.
    reader->read_pixel_lines(row.data(), 1);
}

}  // namespace
