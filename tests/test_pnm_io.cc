// PNM input: the header grammar, every error code, plain and raw samples in
// 8 and 16 bits, maxval scaling, PBM bits, PAM headers, and the raw PNM writer.
#include <gtest/gtest.h>

#include <sstream>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/pnm/pnm_header.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/rgb.h"

using namespace Lumo;
using namespace std::string_literals;

namespace {

// Decodes a byte string through img_load into an 8 bit grey image and returns the samples, row
// after row, widened to int so that a failed comparison prints numbers instead of characters. A
// refusal is not caught here: it passes to the caller as an exception.
std::vector<int> load(const std::string& data) {
    std::istringstream in(data);
    Image<unsigned char> image;
    img_load(image, in);
    return std::vector<int>(image.data(), image.data() + image.totalsize());
}

// Calls load and turns the exception it throws into its message. The pixels of a successful load
// are dropped and "(no error)" comes back, so a file accepted by mistake shows up as a mismatch of
// messages.
std::string load_error(const std::string& data) {
    try {
        load(data);
    } catch (const Exceptions::All& e) {
        return e.message;
    }
    return "(no error)";
}

// Stands in front of every error the PNM reader itself reports. Failures found before a PNM reader
// is chosen, and the loader's own size limit, carry only "Image input: ".
const std::string prefix = "Image input: Error in PNM image: ";

// Most rows break one rule each. In the P6 row, maxval 300 makes samples two bytes wide, so its
// bytes read 5, 301 and 0, and only 301 is too large. The twenty nines do not fit in 64 bits and
// must still be reported as above maxval instead of wrapping to some small number.
TEST(PnmInput, RefusedFiles) {
    struct Case {
        // Data holding a zero byte needs the s suffix: built from a plain literal, the string
        // would end at the first zero.
        std::string data, message;
    } cases[] = {
        {"", "Image input: End of file occurred before image."},
        {"\x1f\x8b\x08"s, "Image input: Unsupported image type."},  // gzip
        {"8BPS", "Image input: Unsupported image type."},
        {"P", prefix + "EOF in header."},
        {"P8 1 1 255 ", prefix + "Not a PNM."},
        {"P0 1 1 255 ", prefix + "Not a PNM."},
        {"Px 1 1 255 ", prefix + "Not a PNM."},
        {"P5 0 2 255 ", prefix + "Bad size specified."},
        {"P5 2 -1 255 ", prefix + "Bad size specified."},
        {"P5 2 2 0 ", prefix + "Invalid colour MAXVAL."},
        {"P5 2 2 70000 ", prefix + "Invalid colour MAXVAL."},
        {"P5 2 2 255x", prefix + "Unterminated header."},
        {"P5 2 2 255\n\1\2\3", prefix + "EOF in data."},
        {"P5 2 2", prefix + "EOF in header."},
        {"P5 2 2 255", prefix + "EOF in header."},
        {"P5 2 # comment to the end", prefix + "EOF in header."},
        {"P4 9 1\n\xff", prefix + "EOF in data."},  // 9 pixels need 2 bytes
        {"P5 abc 2 255\n", prefix + "Header field is not a number."},
        {"P2 2 1 255\n1 x\n", prefix + "Sample is not a number."},
        {"P2 2 1 255\n1", prefix + "EOF in data."},
        {"P2 2 1 255\n", prefix + "EOF in header."},  // a plain file needs a sample
        {"P2 2 1 15\n0 16\n", prefix + "Sample above maxval."},
        {"P2 2 1 255\n0 300\n", prefix + "Sample above maxval."},
        {"P2 1 1 65535\n99999999999999999999\n", prefix + "Sample above maxval."},
        {"P5 2 1 15\n\x05\x10", prefix + "Sample above maxval."},
        {"P6 1 1 300\n\x00\x05\x01\x2d\x00\x00"s, prefix + "Sample above maxval."},
        {"P1 3 1\n1 2 0\n", prefix + "Bit is neither 0 nor 1."},
        {"P1 3 1\n10", prefix + "EOF in data."},
        {"P2 2 1 255", prefix + "EOF in header."},
        // More pixels than one image holds: refused by the loader, before it
        // allocates anything.
        {"P5 65536 65536 255\n",
         "Image input: PNM image of 65536 x 65536 pixels is too large to load whole (at most 2147483647 pixels)"},
    };
    for (const Case& c : cases) EXPECT_EQ(load_error(c.data), c.message) << c.data;
}

// The readers leave the size of a whole image to its loader: read row by
// row, a picture may have more pixels than an int counts.
TEST(PnmInput, ReaderOpensPicturesOfAnySize) {
    // The product is 4294967296, twice what an int can count. Three bytes of pixel data are enough
    // because no row is ever requested.
    std::istringstream in("P6 65536 65536 255\n\x01\x02\x03"s);
    const std::unique_ptr<RowSource> reader = open_image_reader(in);
    EXPECT_EQ(reader->x_size(), 65536);
    EXPECT_EQ(reader->y_size(), 65536);
    EXPECT_EQ(reader->channels(), 3);
}

// Sizes whose samples need more bytes than a file offset addresses are
// refused when the reader opens, however the product would wrap; sizes just
// below that bound open (the file's missing data is then the error).
TEST(PnmInput, SizesPastAnyFileAreRefused) {
    // This refusal has its own wording and does without the shared prefix.
    const std::string too_large = "Image input: PNM image too large: ";
    // The second row is chosen for wrapping: 2147450883 x 1431677609 x 6 is 2^64 + 720866, so an
    // unsigned 64 bit product would look like a file of 720866 bytes. The first and third lie
    // between 2^63 and 2^64 and would turn negative as signed numbers. The P4 size opens because
    // eight pixels share a byte.
    const struct {
        std::string header, message;
    } cases[] = {
        {"P6 2147483647 2147483647 255\n", too_large + "2147483647 x 2147483647 pixels of 3 bytes"},
        {"P6 2147450883 1431677609 65535\n", too_large + "2147450883 x 1431677609 pixels of 6 bytes"},
        {"P7\nWIDTH 2000000000\nHEIGHT 2000000000\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
         too_large + "2000000000 x 2000000000 pixels of 4 bytes"},
        {"P5 2147483647 2147483647 65535\n", ""},  // 2^63 - 2^33 + 2 bytes
        {"P4 2147483647 2147483647\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        std::string message;
        // Stays empty when the reader opens, which is what the last two cases expect.
        try {
            std::istringstream in(c.header);
            open_image_reader(in);
        } catch (const Exceptions::All& e) {
            message = e.message;
        }
        EXPECT_EQ(message, c.message);
    }
}

// Bitmaps count 1 as black, so "1 0 1" gives 0, 255, 0. Raw bitmap rows start on a new byte: ten
// pixels take two bytes, and the low six bits of the second are padding. In 80 7f, the first byte
// gives one black and seven white pixels, then the top bits 0 and 1 of 7f give white and black.
TEST(PnmInput, LoadedFiles) {
    struct Case {
        // "P512 1 255" needs no space after the magic: P5 is followed by width 12, height 1 and
        // maxval 255. Bytes after the last pixel, as in "trailing", are ignored.
        std::string data;
        // Maxval 1023 scales by rounding: 511 * 255 / 1023 is 127.4, giving 127. Maxval 65535
        // keeps the high byte instead: 0x00ff becomes 0, where rounding would give 1. Colour is
        // reduced to one grey value per pixel, so pure red becomes 76 from both 8 and 16 bit
        // files.
        std::vector<int> pixels;
    } cases[] = {
        {"P1 3 1\n1 0 1\n", {0, 255, 0}},
        {"P1 4 2\n0101\n1010", {255, 0, 255, 0, 0, 255, 0, 255}},  // white space between bits is optional
        {"P1 2 1\n1 # a comment\n0", {0, 255}},
        {"P4 10 2\n\x80\x7f\xff\xc0"s, {0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"P2 2 1 15\n0 15\n", {0, 255}},       // scaled to 0..255
        {"P2 3 1 2\n0 1 2\n", {0, 128, 255}},  // round(v * 255 / maxval), halves up
        {"P5 3 1 1\n\x00\x01\x00"s, {0, 255, 0}},
        {"P2 2 1 255\n3 200", {3, 200}},  // last sample at the very end
        {"P2 2 1 255\n10 # a comment\n20\n", {10, 20}},
        {"P2 # c\n2 # c\r\n1\n#c\n255\n#c\n7 8\n", {7, 8}},
        {"P512 1 255 \x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"P5 2 1 255\n\x00\xff"s, {0, 255}},
        {"P5 2 1 255\n\x00\xff"
         "trailing"s,
         {0, 255}},
        {"P5 2 1 65535\n\x12\x34\x00\xff"s, {0x12, 0}},
        {"P2 2 1 65535\n4660 65535\n", {0x12, 255}},
        {"P5 2 1 1023\n\x03\xff\x01\xff", {255, 127}},
        {"P6 2 1 255\n\xff\x00\x00\x64\x96\xc8"s, {76, 140}},
        {"P3 2 1 255\n255 0 0 100 150 200\n", {76, 140}},
        {"P6 1 1 65535\n\xff\xff\xff\xff\xff\xff", {255}},
        {"P3 1 1 65535\n65535 0 0\n", {76}},
    };
    // An exception from load is not caught here, so it fails the test and the remaining rows do
    // not run.
    for (const Case& c : cases) EXPECT_EQ(load(c.data), c.pixels) << c.data;
}

// PAM: the keyword header, every tuple type, alpha dropped, and the refusals
// that name what they refuse.
TEST(PamInput, LoadedAndRefusedFiles) {
    // Rows that need another size, or a header broken before its size is complete, spell out their
    // header from the magic on.
    const std::string head = "P7\nWIDTH 2\nHEIGHT 1\n";
    // Alpha is dropped, not blended: the bytes 07 00 f0 01 give 7 and 240 although both pixels are
    // nearly transparent. In BLACKANDWHITE tuples 1 is white, the reverse of a bitmap.
    struct Case {
        std::string data;
        std::vector<int> pixels;
        // Empty for files that must load. Otherwise it is the text after the prefix, and pixels is
        // left empty and not looked at.
        std::string message;
    } cases[] = {
        {head + "DEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x07\xf0", {7, 240}, ""},
        {"P7 comment on the magic's line\n# a comment\n  WIDTH   2 \nHEIGHT 1\nDEPTH 2\nMAXVAL 255\n"
         "TUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x07\x00\xf0\x01"s,
         {7, 240},
         ""},
        {head + "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\xff\x00\x00\x01\x64\x96\xc8\x02"s, {76, 140}, ""},
        {head + "DEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n" + "\xff\xff\x00\x00\x00\x00"s +
             "\x64\x00\x96\x00\xc8\x00"s,
         {76, 140},
         ""},
        {head + "DEPTH 1\nMAXVAL 1023\nTUPLTYPE GRAYSCALE\nENDHDR\n\x03\xff\x01\xff", {255, 127}, ""},
        {head + "DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01"s, {0, 255}, ""},
        {head + "DEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n\x01\x00\x00\x01"s, {255, 0}, ""},

        {head + "DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x02"s, {}, "Sample above maxval."},
        {head + "DEPTH 1\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", {}, "PAM tuple type \"CMYK\" is not supported."},
        {head + "DEPTH 1\nMAXVAL 255\nENDHDR\n", {}, "PAM header has no TUPLTYPE."},
        {head + "DEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n",
         {},
         "PAM depth 3 does not fit tuple type GRAYSCALE."},
        {head + "DEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\n",
         {},
         "PAM maxval 255 does not fit tuple type BLACKANDWHITE."},
        {"P7\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", {}, "PAM header has no WIDTH."},
        {head + "DEPTH 1\nMAXVAL 70000\nTUPLTYPE GRAYSCALE\nENDHDR\n",
         {},
         "PAM header field MAXVAL is not a number from 1 to 65535."},
        {"P7\nWIDTH -2\n", {}, "PAM header field WIDTH is not a number from 1 to 2147483647."},
        {head + "COLOURS 3\n", {}, "PAM header line not understood: \"COLOURS 3\"."},
        {head + "DEPTH 1\nMAXVAL 255\n", {}, "EOF in header."},
        {head + "DEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x07", {}, "EOF in data."},
        {"P7\n" + std::string(2000, 'W'), {}, "PAM header line longer than 1024 bytes."},
    };
    for (const Case& c : cases) {
        if (c.message.empty())
            EXPECT_EQ(load(c.data), c.pixels) << c.data;
        else
            EXPECT_EQ(load_error(c.data), prefix + c.message) << c.data;
    }
}

TEST(PnmInput, RawStreamIsLeftAfterTheLastPixel) {
    // "rest" touches the second pixel, so a reader that took even one byte too many would lose its
    // first letter.
    std::istringstream in("P5 2 1 255\n\x01\x02rest"s);
    Image<unsigned char> image;
    img_load(image, in);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");
    EXPECT_EQ(image.size(), ImageRef(2, 1));
}

// Uses pnm_in directly, as the loader would not make these mistakes. The type of the buffer
// selects the overload, which must agree with the sample width of the file.
TEST(PnmInput, ReaderRefusesWrongRequests) {
    std::istringstream in("P5 2 1 255\n\x01\x02"s);
    PNM::pnm_in reader(in);
    unsigned short wide[2];
    // Has room for two rows of two samples, so the request for two rows is wrong only because the
    // image has one.
    unsigned char narrow[4];
    const std::string internal = prefix + "internal error: ";
    try {
        reader.read_pixel_lines(wide, 1);
        // Leaves the test function with a failure if the call returns normally; the handler below
        // is for the reader's exception only.
        FAIL();
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        EXPECT_EQ(e.message, internal + "This is not a 2 byte PNM.");
    }
    try {
        reader.read_pixel_lines(narrow, 2);
        FAIL();
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        EXPECT_EQ(e.message, internal + "Trying to read past the end of the file.");
    }

    // A maxval above 255 makes each sample two bytes wide, so now the byte buffer is the wrong
    // one.
    std::istringstream in16("P5 1 1 65535\n\x01\x02"s);
    PNM::pnm_in reader16(in16);
    try {
        reader16.read_pixel_lines(narrow, 1);
        FAIL();
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        EXPECT_EQ(e.message, internal + "This is not a 1 byte PNM.");
    }
    // A number that names no error still gives a text, here without the "Image input: " that
    // exceptions put in front.
    EXPECT_EQ(PNM::Internal::pnm_error_text(200), "Error in PNM image: internal error: Not a valid error.");
}

TEST(PnmInput, ImageIsResizedWhateverItHeld) {
    // Starts larger than the picture in both directions, so leftover dimensions would be noticed.
    Image<unsigned char> image(ImageRef(50, 50));
    std::istringstream in("P2 1 2 255\n9 8\n");
    img_load(image, in);
    EXPECT_EQ(image.size(), ImageRef(1, 2));
    // The first index is the row: in an image one pixel wide and two high, [1][0] is the second
    // sample.
    EXPECT_EQ(image[1][0], 8);
}

// The pixel type selects the format: Rgb gives P6 and a single byte gives P5, both with maxval
// 255.
TEST(PnmOutput, RawHeadersAndPixels) {
    Image<Rgb<unsigned char>> colour(ImageRef(1, 1));
    colour[ImageRef(0, 0)] = Rgb<unsigned char>(10, 20, 30);
    std::ostringstream c;
    PNM::writePNM<Rgb<unsigned char>>(colour, c);
    EXPECT_EQ(c.str(), "P6\n1 1\n255\n\x0a\x14\x1e"s);

    Image<unsigned char> grey(ImageRef(2, 2));
    for (int i = 0; i < 4; ++i) grey.data()[i] = static_cast<unsigned char>(i + 1);
    std::ostringstream g;
    PNM::writePNM<unsigned char>(grey, g);
    EXPECT_EQ(g.str(), std::string("P5\n2 2\n255\n\x01\x02\x03\x04"));

    // With no columns, the four rows hold no bytes, so the output is the header alone.
    Image<unsigned char> empty(ImageRef(0, 4));
    std::ostringstream e;
    PNM::writePNM<unsigned char>(empty, e);
    EXPECT_EQ(e.str(), "P5\n0 4\n255\n");
}

TEST(PnmOutput, RoundTripThroughTheReader) {
    Image<unsigned char> grey(ImageRef(7, 5));
    // The cast keeps the product modulo 256, so 7 * 37 = 259 is stored as 3. As 37 is odd, all 35
    // pixels differ and a shifted or swapped pixel is noticed.
    for (int i = 0; i < grey.totalsize(); ++i) grey.data()[i] = static_cast<unsigned char>(i * 37);
    std::stringstream s;
    PNM::writePNM<unsigned char>(grey, s);
    Image<unsigned char> back;
    img_load(back, s);
    // Must stop the test on a mismatch, because the comparison below reads as many pixels from
    // back as grey has.
    ASSERT_EQ(back.size(), grey.size());
    EXPECT_TRUE(std::equal(grey.data(), grey.data() + grey.totalsize(), back.data()));
}

}  // namespace
