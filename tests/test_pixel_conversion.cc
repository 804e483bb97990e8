// Pixel conversions: the grey sum must be bit-exact to the IEEE double
// sequence r*0.299, + g*0.587, + b*0.114, truncated.
#include <gtest/gtest.h>

#include "lumo/exceptions.h"
#include "lumo/pixel_conversion.h"

using namespace Lumo;

namespace {

// The literal rule, with every operation spelt out; volatile keeps each
// intermediate a rounded double even under aggressive optimisation.
unsigned char reference_grey(double r, double g, double b) {
    volatile double s = r * 0.299;
    volatile double gg = g * 0.587;
    s = s + gg;
    volatile double bb = b * 0.114;
    s = s + bb;
    volatile double t = (s * 255.0) / 1.0;
    return static_cast<unsigned char>(static_cast<int>(t) & 0xFF);
}

unsigned char grey(const Rgb<unsigned char>& p) {
    unsigned char g;
    Pixel::CIE<Rgb<unsigned char>, unsigned char>::convert(p, g);
    return g;
}

TEST(PixelConversion, ByteColoursToGrey) {
    struct Case {
        int r, g, b, grey;
    } cases[] = {{0, 0, 0, 0},         {255, 0, 0, 76},      {0, 255, 0, 149},     {0, 0, 255, 29},
                 {128, 128, 128, 128}, {100, 150, 200, 140}, {200, 100, 50, 124},  {255, 255, 255, 254}};
    for (const Case& c : cases) {
        const Rgb<unsigned char> rgb(c.r, c.g, c.b);
        EXPECT_EQ(grey(rgb), c.grey) << c.r << " " << c.g << " " << c.b;
        for (int alpha : {0, 128, 255}) {
            unsigned char g;
            Pixel::CIE<Rgba<unsigned char>, unsigned char>::convert(Rgba<unsigned char>(c.r, c.g, c.b, alpha), g);
            EXPECT_EQ(g, c.grey);
        }
    }
}

TEST(PixelConversion, EveryByteColourMatchesTheLiteralSequence) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const unsigned char expected = reference_grey(r / 255.0, g / 255.0, b / 255.0);
                if (grey(Rgb<unsigned char>(r, g, b)) != expected) {
                    FAIL() << r << " " << g << " " << b;
                }
            }
}

TEST(PixelConversion, GreyColoursLoseOneForSomeValues) {
    int unchanged = 0;
    for (int v = 0; v < 256; ++v) {
        const unsigned char g = grey(Rgb<unsigned char>(v, v, v));
        ASSERT_TRUE(g == v || g == v - 1) << v;
        unchanged += g == v;
    }
    EXPECT_EQ(unchanged, 171);
    for (int v : {5, 10, 19, 200, 255}) EXPECT_EQ(grey(Rgb<unsigned char>(v, v, v)), v - 1);
}

TEST(PixelConversion, SixteenBitColoursToGrey) {
    struct Case {
        int r, g, b, grey;
    } cases[] = {{65535, 65535, 65535, 254}, {65535, 0, 0, 76}, {32768, 32768, 32768, 127}, {32896, 32896, 32896, 128}};
    for (const Case& c : cases) {
        unsigned char g, ga;
        Pixel::CIE<Rgb<unsigned short>, unsigned char>::convert(Rgb<unsigned short>(c.r, c.g, c.b), g);
        Pixel::CIE<Rgba<unsigned short>, unsigned char>::convert(Rgba<unsigned short>(c.r, c.g, c.b, 7), ga);
        EXPECT_EQ(g, c.grey);
        EXPECT_EQ(ga, c.grey);
    }
}

TEST(PixelConversion, ScalarConversions) {
    unsigned char out;
    const std::pair<unsigned short, unsigned char> high_bytes[] = {{0x1234, 0x12}, {0x00FF, 0}, {0xFFFF, 255}};
    for (const auto& c : high_bytes) {
        Pixel::GenericConversion<unsigned short, unsigned char, 1, 1>::convert(c.first, out);
        EXPECT_EQ(out, c.second);
    }
    EXPECT_EQ(Pixel::Internal::byte_to_double(0), 0.0);
    EXPECT_EQ(Pixel::Internal::byte_to_double(255), 1.0);
    EXPECT_EQ(Pixel::Internal::byte_to_double(-255), -1.0);
    for (int b = -255; b <= 256; ++b) EXPECT_EQ(Pixel::Internal::byte_to_double(b), b / 255.0);

    Rgb<unsigned char> rgb;
    Pixel::Replicate<unsigned char, Rgb<unsigned char>>::convert(37, rgb);
    EXPECT_EQ(rgb, Rgb<unsigned char>(37, 37, 37));
}

TEST(PixelConversion, RunsAndImages) {
    Image<unsigned char> grey_image(ImageRef(3, 2));
    for (int i = 0; i < 6; ++i) grey_image.data()[i] = static_cast<unsigned char>(10 * i);
    Image<Rgb<unsigned char>> colour = convert_image<Rgb<unsigned char>>(grey_image);
    ASSERT_EQ(colour.size(), ImageRef(3, 2));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(colour.data()[i], Rgb<unsigned char>(10 * i, 10 * i, 10 * i));

    Image<Rgb<unsigned char>> wrong(ImageRef(2, 3));
    wrong.data()[0] = Rgb<unsigned char>(9, 9, 9);
    try {
        convert_image(grey_image, wrong);
        FAIL() << "sizes differ";
    } catch (const Exceptions::Image::IncompatibleImageSizes& e) {
        EXPECT_EQ(e.message, "Incompatible image sizes in convert_image");
    }
    EXPECT_EQ(wrong.data()[0], Rgb<unsigned char>(9, 9, 9));

    unsigned char untouched = 42;
    Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char, Pixel::CIE<Rgb<unsigned char>, unsigned char>,
                         true>::convert(nullptr, &untouched, 0);
    EXPECT_EQ(untouched, 42);
}

}  // namespace
