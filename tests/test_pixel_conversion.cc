// Pixel conversions: the grey sum must be bit-exact to the IEEE double
// sequence r*0.299, + g*0.587, + b*0.114, truncated.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/colour/grey_conversion.h"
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

// Colour i of all 2^24 is (i >> 16, i >> 8, i) in bytes.
Rgb<unsigned char> colour_number(unsigned i) {
    return Rgb<unsigned char>(static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 8),
                              static_cast<unsigned char>(i));
}

// reference_grey of every byte colour, by colour number.
const std::vector<unsigned char>& reference_greys() {
    static const std::vector<unsigned char> greys = [] {
        std::vector<unsigned char> g(1u << 24);
        for (unsigned i = 0; i < g.size(); ++i) {
            const Rgb<unsigned char> c = colour_number(i);
            g[i] = reference_grey(c.red / 255.0, c.green / 255.0, c.blue / 255.0);
        }
        return g;
    }();
    return greys;
}

struct RowConverter {
    std::string name;
    // Converts `count` pixels of `bytes_per_pixel` bytes (3 or 4) from `from`.
    std::function<void(int bytes_per_pixel, const unsigned char* from, unsigned char* to, unsigned long count)> run;
};

// Every level this processor has, pinned, and the public row conversions.
std::vector<RowConverter> row_converters() {
    using Internal::GreyLevel;
    std::vector<RowConverter> converters;
    const std::pair<GreyLevel, const char*> levels[] = {
        {GreyLevel::Scalar, "scalar"}, {GreyLevel::Sse41, "sse4.1"}, {GreyLevel::Avx2, "avx2"}};
    for (const auto& level : levels)
        if (Internal::grey_level_available(level.first))
            converters.push_back({level.second, [level](int bpp, const unsigned char* from, unsigned char* to,
                                                        unsigned long count) {
                                      Internal::colour_row_to_grey(level.first, bpp, from, to, count);
                                  }});
    converters.push_back({"ConvertPixels", [](int bpp, const unsigned char* from, unsigned char* to,
                                              unsigned long count) {
                              if (bpp == 3)
                                  Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char,
                                                       Pixel::CIE<Rgb<unsigned char>, unsigned char>>::convert(reinterpret_cast<const Rgb<unsigned char>*>(from),
                                                                      to, count);
                              else
                                  Pixel::ConvertPixels<Rgba<unsigned char>, unsigned char,
                                                       Pixel::CIE<Rgba<unsigned char>, unsigned char>>::convert(reinterpret_cast<const Rgba<unsigned char>*>(from),
                                                                      to, count);
                          }});
    return converters;
}

// The colours numbered in `numbers`, packed at `bpp` bytes per pixel after
// `skew` leading bytes (so that no pixel need sit on an aligned address);
// alpha, if any, varies.
std::vector<unsigned char> packed_colours(const std::vector<unsigned>& numbers, int bpp, int skew) {
    std::vector<unsigned char> bytes(skew + numbers.size() * bpp);
    for (size_t k = 0; k < numbers.size(); ++k) {
        const Rgb<unsigned char> c = colour_number(numbers[k]);
        unsigned char* p = &bytes[skew + k * bpp];
        p[0] = c.red, p[1] = c.green, p[2] = c.blue;
        if (bpp == 4) p[3] = static_cast<unsigned char>(k * 37);
    }
    return bytes;
}

// No grey value reaches 255, so a 255 past the row's end proves it untouched.
constexpr unsigned char untouched_mark = 255;
constexpr size_t margin = 64;

// Converts the packed colours in rows of the given lengths (cycling), each
// into its own marked buffer, and checks every grey and that nothing past a
// row's end was written. Stops at the first wrong row.
void check_rows(const RowConverter& converter, int bpp, const std::vector<unsigned char>& bytes, int skew,
                const std::vector<unsigned>& numbers, const std::vector<size_t>& lengths) {
    const std::vector<unsigned char>& expected = reference_greys();
    std::vector<unsigned char> out;
    size_t start = 0;
    for (size_t row = 0; start < numbers.size(); ++row) {
        const size_t count = std::min(lengths[row % lengths.size()], numbers.size() - start);
        out.assign(count + margin, untouched_mark);
        converter.run(bpp, bytes.data() + skew + start * bpp, out.data(), count);
        for (size_t k = 0; k < count; ++k)
            ASSERT_EQ(out[k], expected[numbers[start + k]])
                << converter.name << ", " << bpp << " bytes per pixel, skew " << skew << ": pixel " << k
                << " of a row of " << count;
        for (size_t k = count; k < out.size(); ++k)
            ASSERT_EQ(out[k], untouched_mark) << converter.name << ": wrote past a row of " << count;
        start += count;
    }
}

TEST(PixelConversion, RowsOfEveryByteColourMatchTheLiteralSequence) {
    std::vector<unsigned> all(1u << 24);
    for (unsigned i = 0; i < all.size(); ++i) all[i] = i;
    // Every length up to 70 (all tails of a 32-pixel step), a few long rows.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    lengths.insert(lengths.end(), {97, 1000, 4099});
    for (int bpp : {3, 4}) {
        const int skew = 1;
        const std::vector<unsigned char> bytes = packed_colours(all, bpp, skew);
        for (const RowConverter& converter : row_converters()) check_rows(converter, bpp, bytes, skew, all, lengths);
    }
}

// Where 299r + 587g + 114b is a multiple of 1000 the double sum lands on or
// just below a whole grey value: the hardest colours, grey ones among them.
// Each goes through every position of a row, at every start alignment, and
// rows of grey alone also.
TEST(PixelConversion, ColoursOnAWholeGreyValueAtEveryRowPosition) {
    std::vector<unsigned> on_whole, grey_only;
    for (unsigned i = 0; i < (1u << 24); ++i) {
        const Rgb<unsigned char> c = colour_number(i);
        if ((299 * c.red + 587 * c.green + 114 * c.blue) % 1000 == 0) on_whole.push_back(i);
    }
    for (unsigned v = 0; v < 256; ++v) grey_only.push_back(v * 0x010101u);
    ASSERT_EQ(on_whole.size(), 16774u);
    for (const std::vector<unsigned>* numbers : {&on_whole, &grey_only})
        for (int bpp : {3, 4})
            for (const RowConverter& converter : row_converters())
                for (size_t first = 0; first < 34; ++first) {
                    // A short first row moves every colour to a new position.
                    const std::vector<size_t> lengths = {first, 64, 33, 40, 17};
                    const int skew = static_cast<int>(first % 4);
                    check_rows(converter, bpp, packed_colours(*numbers, bpp, skew), skew, *numbers, lengths);
                }
}

// Rows that end exactly at the end of their allocation, so that a read past
// the last pixel is an error under the address sanitizer.
TEST(PixelConversion, RowsReadNothingPastTheirLastPixel) {
    for (int bpp : {3, 4})
        for (const RowConverter& converter : row_converters())
            for (size_t count = 0; count <= 70; ++count) {
                std::vector<unsigned> numbers;
                for (size_t k = 0; k < count; ++k) numbers.push_back(static_cast<unsigned>(k * 2654435761u) >> 8);
                const std::vector<unsigned char> bytes = packed_colours(numbers, bpp, 0);
                check_rows(converter, bpp, bytes, 0, numbers, {count});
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
    Pixel::ConvertPixels<Rgb<unsigned char>, unsigned char, Pixel::CIE<Rgb<unsigned char>, unsigned char>>::convert(nullptr, &untouched, 0);
    EXPECT_EQ(untouched, 42);
}

}  // namespace
