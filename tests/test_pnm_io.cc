// PNM input: the header grammar, every error code, plain and raw samples in
// 8 and 16 bits, and the raw PNM writer.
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

std::vector<int> load(const std::string& data) {
    std::istringstream in(data);
    Image<unsigned char> image;
    img_load(image, in);
    return std::vector<int>(image.data(), image.data() + image.totalsize());
}

std::string load_error(const std::string& data) {
    try {
        load(data);
    } catch (const Exceptions::All& e) {
        return e.message;
    }
    return "(no error)";
}

const std::string prefix = "Image input: Error in PNM image: ";

TEST(PnmInput, RefusedFiles) {
    struct Case {
        std::string data, message;
    } cases[] = {
        {"", "Image input: End of file occurred before image."},
        {"\x1f\x8b\x08"s, "Image input: Unsupported image type."},  // gzip
        {"GIF89a", "Image input: Unsupported image type."},
        {"P", prefix + "EOF in header."},
        {"P8 1 1 255 ", prefix + "Not a PNM."},
        {"P0 1 1 255 ", prefix + "Not a PNM."},
        {"Px 1 1 255 ", prefix + "Not a PNM."},
        {"P7 1 1 255 ", prefix + "Portable Arbitrary Maps are not implemented."},
        {"P5 0 2 255 ", prefix + "Bad size specified."},
        {"P5 2 -1 255 ", prefix + "Bad size specified."},
        {"P5 2 2 0 ", prefix + "Invalid colour MAXVAL."},
        {"P5 2 2 70000 ", prefix + "Invalid colour MAXVAL."},
        {"P5 2 2 255x", prefix + "Unterminated header."},
        {"P5 2 2 255\n\1\2\3", prefix + "EOF in data."},
        {"P5 2 2", prefix + "EOF in header."},
        {"P5 2 2 255", prefix + "EOF in header."},
        {"P5 2 # comment to the end", prefix + "EOF in header."},
        {"P4 8 1\n\xff", prefix + "Binary PBMs are not implemented."},
        {"P5 abc 2 255\n", prefix + "Header field is not a number."},
        {"P2 2 1 255\n1 x\n", prefix + "Sample is not a number."},
        {"P2 2 1 255\n1", prefix + "EOF in data."},
        {"P2 2 1 255\n", prefix + "EOF in header."},  // a plain file needs a sample
        {"P2 2 1 255", prefix + "EOF in header."},
        {"P5 65536 65536 255\n", prefix + "Image too large."},
        {"P6 30000 30000 65535\n", prefix + "Image too large."},
    };
    for (const Case& c : cases) EXPECT_EQ(load_error(c.data), c.message) << c.data;
}

TEST(PnmInput, LoadedFiles) {
    struct Case {
        std::string data;
        std::vector<int> pixels;
    } cases[] = {
        {"P1 3 1\n1 0 1\n", {0, 255, 0}},
        {"P1\n1 1\n101\n", {0}},  // one run of digits is one sample
        {"P2 2 1 15\n0 15\n", {0, 15}},
        {"P2 2 1 255\n3 300", {3, 44}},  // last sample at the very end; low 8 bits kept
        {"P2 # c\n2 # c\r\n1\n#c\n255\n#c\n7 8\n", {7, 8}},
        {"P512 1 255 \x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"P5 2 1 255\n\x00\xff"s, {0, 255}},
        {"P5 2 1 255\n\x00\xff" "trailing"s, {0, 255}},
        {"P5 2 1 65535\n\x12\x34\x00\xff"s, {0x12, 0}},
        {"P2 2 1 65535\n4660 65535\n", {0x12, 255}},
        {"P5 1 1 1023\n\x03\xff", {3}},
        {"P6 2 1 255\n\xff\x00\x00\x64\x96\xc8"s, {76, 140}},
        {"P3 2 1 255\n255 0 0 100 150 200\n", {76, 140}},
        {"P6 1 1 65535\n\xff\xff\xff\xff\xff\xff", {254}},
        {"P3 1 1 65535\n65535 0 0\n", {76}},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.data), c.pixels) << c.data;
}

TEST(PnmInput, RawStreamIsLeftAfterTheLastPixel) {
    std::istringstream in("P5 2 1 255\n\x01\x02rest"s);
    Image<unsigned char> image;
    img_load(image, in);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");
    EXPECT_EQ(image.size(), ImageRef(2, 1));
}

TEST(PnmInput, ReaderRefusesWrongRequests) {
    std::istringstream in("P5 2 1 255\n\x01\x02"s);
    PNM::pnm_in reader(in);
    unsigned short wide[2];
    unsigned char narrow[4];
    const std::string internal = prefix + "internal error: ";
    try {
        reader.read_pixel_lines(wide, 1);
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

    std::istringstream in16("P5 1 1 65535\n\x01\x02"s);
    PNM::pnm_in reader16(in16);
    try {
        reader16.read_pixel_lines(narrow, 1);
        FAIL();
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        EXPECT_EQ(e.message, internal + "This is not a 1 byte PNM.");
    }
    EXPECT_EQ(PNM::Internal::pnm_error_text(200), "Error in PNM image: internal error: Not a valid error.");
}

TEST(PnmInput, ImageIsResizedWhateverItHeld) {
    Image<unsigned char> image(ImageRef(50, 50));
    std::istringstream in("P2 1 2 255\n9 8\n");
    img_load(image, in);
    EXPECT_EQ(image.size(), ImageRef(1, 2));
    EXPECT_EQ(image[1][0], 8);
}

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

    Image<unsigned char> empty(ImageRef(0, 4));
    std::ostringstream e;
    PNM::writePNM<unsigned char>(empty, e);
    EXPECT_EQ(e.str(), "P5\n0 4\n255\n");
}

TEST(PnmOutput, RoundTripThroughTheReader) {
    Image<unsigned char> grey(ImageRef(7, 5));
    for (int i = 0; i < grey.totalsize(); ++i) grey.data()[i] = static_cast<unsigned char>(i * 37);
    std::stringstream s;
    PNM::writePNM<unsigned char>(grey, s);
    Image<unsigned char> back;
    img_load(back, s);
    ASSERT_EQ(back.size(), grey.size());
    EXPECT_TRUE(std::equal(grey.data(), grey.data() + grey.totalsize(), back.data()));
}

}  // namespace
