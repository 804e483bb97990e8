// Pixel conversions: a colour's grey is floor((299 r + 587 g + 114 b) / 1000)
// for bytes, floor(255 (299 r + 587 g + 114 b) / 65,535,000) for 16 bits.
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

// The rule in 64-bit integers.
unsigned char reference_grey(int r, int g, int b) {
    return static_cast<unsigned char>((299LL * r + 587LL * g + 114LL * b) / 1000);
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
                 {128, 128, 128, 128}, {100, 150, 200, 140}, {200, 100, 50, 124},  {255, 255, 255, 255},
                 {5, 5, 5, 5},         {19, 19, 19, 19},     {1, 1, 0, 0},         {255, 255, 254, 254}};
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

TEST(PixelConversion, EveryByteColourFollowsTheRule) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const unsigned char expected = reference_grey(r, g, b);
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
            g[i] = reference_grey(c.red, c.green, c.blue);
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

constexpr size_t margin = 64;

// Converts the packed colours in rows of the given lengths (cycling), each
// into its own marked buffer, and checks every grey and that nothing past a
// row's end was written: a written byte cannot keep both marks, 0 and 255.
// Stops at the first wrong row.
void check_rows(const RowConverter& converter, int bpp, const std::vector<unsigned char>& bytes, int skew,
                const std::vector<unsigned>& numbers, const std::vector<size_t>& lengths) {
    const std::vector<unsigned char>& expected = reference_greys();
    std::vector<unsigned char> out;
    size_t start = 0;
    for (size_t row = 0; start < numbers.size(); ++row) {
        const size_t count = std::min(lengths[row % lengths.size()], numbers.size() - start);
        for (const unsigned char untouched_mark : {0, 255}) {
            out.assign(count + margin, untouched_mark);
            converter.run(bpp, bytes.data() + skew + start * bpp, out.data(), count);
            for (size_t k = 0; k < count; ++k)
                ASSERT_EQ(out[k], expected[numbers[start + k]])
                    << converter.name << ", " << bpp << " bytes per pixel, skew " << skew << ": pixel " << k
                    << " of a row of " << count;
            for (size_t k = count; k < out.size(); ++k)
                ASSERT_EQ(out[k], untouched_mark) << converter.name << ": wrote past a row of " << count;
        }
        start += count;
    }
}

TEST(PixelConversion, RowsOfEveryByteColourFollowTheRule) {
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

// Neutral colours keep their value, at every position of a row and every
// start alignment, and so do the colours just off them, where the sum lies
// on either side of a multiple of 1000.
TEST(PixelConversion, NeutralColoursKeepTheirValueAtEveryRowPosition) {
    std::vector<unsigned> neutral, near_neutral;
    for (unsigned v = 0; v < 256; ++v) {
        neutral.push_back(v * 0x010101u);
        for (unsigned component = 0; component < 3; ++component) {
            const unsigned step = 1u << (8 * component);
            if (v > 0) near_neutral.push_back(v * 0x010101u - step);
            if (v < 255) near_neutral.push_back(v * 0x010101u + step);
        }
    }
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(reference_greys()[neutral[v]], v);
    for (const std::vector<unsigned>* numbers : {&neutral, &near_neutral})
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

TEST(PixelConversion, SixteenBitColoursToGrey) {
    struct Case {
        int r, g, b, grey;
    } cases[] = {{65535, 65535, 65535, 255}, {65535, 0, 0, 76},     {0, 65535, 0, 149},
                 {0, 0, 65535, 29},          {32768, 32768, 32768, 127}, {32896, 32896, 32896, 128},
                 {65534, 65535, 65535, 254}, {256, 256, 256, 0},    {257, 257, 257, 1}};
    for (const Case& c : cases) {
        unsigned char g, ga;
        Pixel::CIE<Rgb<unsigned short>, unsigned char>::convert(Rgb<unsigned short>(c.r, c.g, c.b), g);
        Pixel::CIE<Rgba<unsigned short>, unsigned char>::convert(Rgba<unsigned short>(c.r, c.g, c.b, 7), ga);
        EXPECT_EQ(g, c.grey) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(ga, c.grey);
    }
}

// Every 16-bit neutral (v, v, v) gives floor(v / 257), and a byte colour
// widened to 16 bits (each byte repeated) gives the byte colour's grey.
TEST(PixelConversion, SixteenBitGreysAgreeWithBytes) {
    unsigned char g;
    for (int v = 0; v < 65536; ++v) {
        const auto s = static_cast<unsigned short>(v);
        Pixel::CIE<Rgb<unsigned short>, unsigned char>::convert(Rgb<unsigned short>(s, s, s), g);
        ASSERT_EQ(g, v / 257) << v;
    }
    for (unsigned i = 0; i < (1u << 24); ++i) {
        const Rgb<unsigned char> c = colour_number(i);
        Pixel::CIE<Rgb<unsigned short>, unsigned char>::convert(
            Rgb<unsigned short>(257 * c.red, 257 * c.green, 257 * c.blue), g);
        ASSERT_EQ(g, reference_greys()[i]) << i;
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
