// PNG input and output. The reader is checked against libpng's own decode
// of the same bytes, row for row, over every colour type, bit depth and
// interlacing, with transparency and gamma present but not applied; then the
// refusals, and the writer read back by both.
#include <gtest/gtest.h>
#include <png.h>
#include <spng.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/png/png_io.h"
#include "lumo/rgb.h"
#include "lumo/warnings.h"
#include "tests/support/pipe_stream.h"
#include "tests/support/libpng_memory.h"
#include "tests/support/png_file.h"

using namespace Lumo;
using test_support::be32;
using test_support::png_chunk;
using test_support::png_file;

namespace {

// What a reader hands out: size, layout and every row, as bytes in memory
// order (16-bit samples in the machine's order).
struct Decoded {
    unsigned width = 0, height = 0;
    int channels = 0;
    int sample_bytes = 0;
    std::vector<unsigned char> samples;
    bool operator==(const Decoded& o) const {
        return width == o.width && height == o.height && channels == o.channels && sample_bytes == o.sample_bytes &&
               samples == o.samples;
    }
};
std::ostream& operator<<(std::ostream& out, const Decoded& d) {
    return out << d.width << " x " << d.height << ", " << d.channels << " channels of " << d.sample_bytes << " bytes, "
               << d.samples.size() << " bytes";
}

// libpng's decode with the transformations that give our reader's layout:
// palettes and grey below 8 bits expanded, alpha dropped but for RGBA,
// 16-bit samples in the machine's order, interlacing undone. Nothing in this
// frame has a destructor, since libpng leaves by longjmp.
bool libpng_decode(const std::string* file, Decoded* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    test_support::libpng_memory reader = {file, 0};
    png_bytep* rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        return false;
    }
    png_set_read_fn(png, &reader, test_support::libpng_read_memory);
    png_read_info(png, info);
    const int colour_type = png_get_color_type(png, info);
    png_set_expand(png);
    if (colour_type != PNG_COLOR_TYPE_RGB_ALPHA) png_set_strip_alpha(png);
    if (png_get_bit_depth(png, info) == 16) {
        const unsigned short one = 1;
        if (*reinterpret_cast<const unsigned char*>(&one) == 1) png_set_swap(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->channels = png_get_channels(png, info);
    out->sample_bytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    const png_size_t row_bytes = png_get_rowbytes(png, info);
    out->samples.resize(row_bytes * out->height);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * out->height));
    for (unsigned y = 0; y < out->height; ++y) rows[y] = out->samples.data() + y * row_bytes;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    return true;
}

Decoded our_decode(std::istream& in) {
    const std::unique_ptr<RowSource> reader = open_image_reader(in);
    Decoded d;
    d.width = static_cast<unsigned>(reader->x_size());
    d.height = static_cast<unsigned>(reader->y_size());
    d.channels = reader->channels();
    d.sample_bytes = reader->is_2_byte() ? 2 : 1;
    d.samples.resize(static_cast<std::size_t>(d.width) * d.height * d.channels * d.sample_bytes);
    if (reader->is_2_byte())
        reader->read_pixel_lines(reinterpret_cast<unsigned short*>(d.samples.data()), d.height);
    else
        reader->read_pixel_lines(d.samples.data(), d.height);
    return d;
}

Decoded our_decode(const std::string& file) {
    std::istringstream in(file);
    return our_decode(in);
}

// A stream that cannot seek or tell its position, like a pipe.
struct PipeBuffer : std::streambuf {
    std::string data;
    explicit PipeBuffer(std::string d) : data(std::move(d)) { setg(&data[0], &data[0], &data[0] + data.size()); }
};

std::string palette_of(int entries) {
    std::string s;
    for (int i = 0; i < entries; ++i)
        s += {static_cast<char>(i * 61), static_cast<char>(255 - i * 3), static_cast<char>(i * i)};
    return s;
}

TEST(PngInput, SameRowsAsLibpng) {
    struct Type {
        int colour_type, bit_depth;
    };
    const Type types[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const std::uint32_t sizes[][2] = {{1, 1}, {37, 23}, {5, 9}};
    int files = 0;
    for (const Type& t : types)
        for (bool interlaced : {false, true})
            for (const auto& size : sizes)
                for (bool extras : {false, true}) {
                    png_file f;
                    f.width = size[0];
                    f.height = size[1];
                    f.colour_type = t.colour_type;
                    f.bit_depth = t.bit_depth;
                    f.interlaced = interlaced;
                    const int entries = t.bit_depth == 8 ? 200 : 1 << t.bit_depth;
                    if (t.colour_type == 3) {
                        f.palette = palette_of(entries);
                        f.sample = [entries](std::uint32_t x, std::uint32_t y, unsigned) {
                            return (x * 7 + y * 13) % static_cast<unsigned>(entries);
                        };
                    } else if (t.bit_depth == 16) {
                        f.sample = [](std::uint32_t x, std::uint32_t y, unsigned s) {
                            return x * 7919 + y * 104729 + s * 40503;
                        };
                    }
                    if (extras) {
                        // Transparency and gamma that neither decode applies, and the
                        // data in several chunks.
                        f.before_data = png_chunk("gAMA", be32(45455));
                        if (t.colour_type == 0) f.transparency = std::string("\0\1", 2);
                        if (t.colour_type == 2) f.transparency = std::string("\0\1\0\2\0\3", 6);
                        if (t.colour_type == 3) f.transparency = std::string(1, '\x80');
                        f.data_chunks = 3;
                    }
                    SCOPED_TRACE("type " + std::to_string(t.colour_type) + ", " + std::to_string(t.bit_depth) +
                                 " bits, " + std::to_string(size[0]) + " x " + std::to_string(size[1]) +
                                 (interlaced ? ", interlaced" : "") + (extras ? ", with extras" : ""));
                    const std::string file = f.bytes();
                    Decoded reference;
                    ASSERT_TRUE(libpng_decode(&file, &reference));
                    EXPECT_EQ(our_decode(file), reference);
                    PipeBuffer pipe(file);
                    std::istream piped(&pipe);
                    EXPECT_EQ(our_decode(piped), reference);
                    ++files;
                }
    EXPECT_EQ(files, 180);
}

TEST(PngInput, LayoutsHandedOut) {
    // Grey below 8 bits is scaled; grey with alpha keeps its grey samples.
    png_file one_bit;
    one_bit.width = 3;
    one_bit.bit_depth = 1;
    one_bit.sample = [](std::uint32_t x, std::uint32_t, unsigned) { return x == 1 ? 0u : 1u; };
    const Decoded d = our_decode(one_bit.bytes());
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.samples, (std::vector<unsigned char>{255, 0, 255}));

    png_file grey_alpha;
    grey_alpha.width = 2;
    grey_alpha.colour_type = 4;
    grey_alpha.sample = [](std::uint32_t x, std::uint32_t, unsigned s) { return s == 0 ? 10 + x : 0u; };
    const Decoded ga = our_decode(grey_alpha.bytes());
    EXPECT_EQ(ga.channels, 1);
    EXPECT_EQ(ga.samples, (std::vector<unsigned char>{10, 11}));

    png_file rgba;
    rgba.colour_type = 6;
    EXPECT_EQ(our_decode(rgba.bytes()).channels, 4);
    png_file palette;
    palette.colour_type = 3;
    palette.palette = palette_of(1);
    palette.sample = [](std::uint32_t, std::uint32_t, unsigned) { return 0u; };
    EXPECT_EQ(our_decode(palette.bytes()).channels, 3);
}

std::string load_error(const std::string& data, bool pipe) {
    PipeBuffer buffer(data);
    std::istream piped(&buffer);
    std::istringstream file(data);
    Image<unsigned char> image;
    try {
        img_load(image, pipe ? piped : static_cast<std::istream&>(file));
    } catch (const Exceptions::Image_IO::MalformedImage& e) {
        return e.message;
    } catch (const Exceptions::All& e) {
        return "other: " + e.message;
    }
    return "(loaded)";
}

TEST(PngInput, RefusedFiles) {
    png_file small;
    small.width = 4;
    small.height = 4;
    const std::string valid = small.bytes();
    std::string bad_crc = valid;
    bad_crc[30] ^= 1;  // the header's checksum
    std::string bad_signature = valid;
    bad_signature[3] = 'X';
    png_file huge;  // 400 Mpixels in a few hundred bytes
    huge.width = 20000;
    huge.height = 20000;
    huge.sample = [](std::uint32_t, std::uint32_t, unsigned) { return 0u; };
    const std::string huge_file = huge.header() + png_chunk("IDAT", std::string("\x78\x9c\x63\x00\x00", 5)) +
                png_chunk("IEND", "");
    png_file huge_interlaced = huge;
    huge_interlaced.colour_type = 6;
    huge_interlaced.bit_depth = 16;
    huge_interlaced.interlaced = true;
    const std::string huge_interlaced_file = huge_interlaced.header() + png_chunk("IDAT", "x");
    png_file index_past_palette = small;
    index_past_palette.colour_type = 3;
    index_past_palette.palette = palette_of(2);
    index_past_palette.sample = [](std::uint32_t x, std::uint32_t, unsigned) { return x; };
    png_file too_many = small;
    too_many.width = 50000;
    too_many.height = 50000;

    const std::string early = "Image input: Error in PNG image: the file ends early";
    struct Case {
        const char* what;
        std::string data;
        std::string file_text;
        std::string pipe_text;
    } cases[] = {
        {"signature only", valid.substr(0, 8), early, early},
        {"cut in the header", valid.substr(0, 20), early, early},
        {"cut in the image data", valid.substr(0, valid.size() - 25), early, early},
        {"no image data", valid.substr(0, 33) + png_chunk("IEND", ""),
         "", ""},
        {"bad signature", bad_signature, "Image input: Error in PNG image: " + std::string(spng_strerror(SPNG_ESIGNATURE)), ""},
        {"bad CRC", bad_crc, "Image input: Error in PNG image: " + std::string(spng_strerror(SPNG_ECHUNK_CRC)), ""},
        {"huge, little data", huge_file, "Image input: PNG image of 20000 x 20000 pixels is too large for a file of 62 bytes",
         "Image input: Error in PNG image: " + std::string(spng_strerror(SPNG_EIDAT_TOO_SHORT))},
        {"huge interlaced from a pipe", huge_interlaced_file, "", ""},
        {"more pixels than an image holds", too_many.header(),
         "Image input: PNG image of 50000 x 50000 pixels is too large for a file of 33 bytes", early},
        {"index past the palette", index_past_palette.bytes(),
         "Image input: Error in PNG image: pixel index 2 is past the palette of 2 colours", ""},
    };
    for (const Case& c : cases)
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (pipe ? ", pipe" : ", file"));
            const std::string error = load_error(c.data, pipe);
            const std::string& expected = pipe && !c.pipe_text.empty() ? c.pipe_text : c.file_text;
            if (expected.empty())
                EXPECT_EQ(error.rfind("Image input: ", 0), 0u) << error;
            else
                EXPECT_EQ(error, expected);
        }
}

// A PNG of `rows` filtered rows of `row_bytes` zero bytes each (filter
// bytes included) under the header of `header`: a deflate bomb.
std::string zero_png(const png_file& header, std::uint64_t rows, std::uint64_t row_bytes) {
    z_stream z{};
    deflateInit(&z, 9);
    const std::string zeros(std::size_t(1) << 20, '\0');
    std::string compressed;
    std::vector<unsigned char> out(std::size_t(1) << 16);
    std::uint64_t left = rows * row_bytes;
    for (bool finished = false; !finished;) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(take);
        left -= take;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            finished = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_END;
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return header.header() + png_chunk("IDAT", compressed) + png_chunk("IEND", "");
}

std::string open_error(std::istream& in, const ReadLimits& limits = ReadLimits()) {
    try {
        open_image_reader(in, limits);
    } catch (const Exceptions::All& e) {
        return e.message;
    }
    return "";
}

// Rows read one by one until the reader refuses one: how many it gave, and
// its refusal.
std::pair<unsigned long, std::string> rows_until_refusal(RowSource& reader) {
    std::vector<unsigned char> row(static_cast<std::size_t>(reader.x_size()) * reader.channels());
    unsigned long rows = 0;
    try {
        for (; rows < static_cast<unsigned long>(reader.y_size()); ++rows) reader.read_pixel_lines(row.data(), 1);
    } catch (const Exceptions::All& e) {
        return {rows, e.message};
    }
    return {rows, ""};
}

// Deflate codes rows of zeros in a few bits: a file may decode only to what
// its size buys (48 Mi pixels and a cost of 32 for each row up to 1 MiB). A
// file is refused from its header, a pipe once its rows pass what the bytes
// read so far allow; a caller's allowance scale raises both.
TEST(PngInput, DecodingIsHeldToWhatTheFileBuys) {
    png_file square;
    square.width = square.height = 7400;  // 54.8 M pixels and rows, in 56 KB
    const std::string bomb = zero_png(square, 7400, 7401);
    std::istringstream file(bomb);
    EXPECT_EQ(open_error(file), "Image input: PNG image of 7400 x 7400 pixels needs more decoding than a file of " +
                                    std::to_string(bomb.size()) + " bytes allows");
    ReadLimits doubled;
    doubled.allowance_scale = 2;
    std::istringstream scaled(bomb);
    EXPECT_EQ(open_image_reader(scaled, doubled)->y_size(), 7400);

    // A pipe passes the header and is refused once its rows pass what the
    // bytes read so far allow: 48 Mi of work is 6772 rows of 7400 pixels
    // and their costs.
    test_support::PipeStream pipe(bomb);
    const std::unique_ptr<RowSource> piped = open_image_reader(pipe);
    const auto refused = rows_until_refusal(*piped);
    EXPECT_EQ(refused.first, 6772u);
    EXPECT_EQ(refused.second.rfind("Image input: PNG image of 7400 x 7400 pixels needs more decoding than the ", 0),
              0u)
        << refused.second;

    // A pixel of more bytes costs more: 16-bit RGBA counts 4.5 grey pixels.
    // (Headers only, padded so that deflate could fill their rows.)
    png_file rgba16;
    rgba16.colour_type = 6;
    rgba16.bit_depth = 16;
    for (const std::uint32_t side : {3300u, 3400u}) {
        SCOPED_TRACE(side);
        rgba16.width = rgba16.height = side;
        std::istringstream padded(rgba16.header() + png_chunk("prVt", std::string(200000, 'p')) +
                                  png_chunk("IDAT", "x"));
        EXPECT_EQ(open_error(padded).find("needs more decoding") == std::string::npos, side == 3300u);
    }

    // Rows of one pixel cost mostly their rows: 1.5 M of them fit, 1.6 M do not.
    png_file column;
    for (const std::uint32_t rows : {1500000u, 1600000u}) {
        SCOPED_TRACE(rows);
        column.height = rows;
        std::istringstream tall(zero_png(column, rows, 2));
        EXPECT_EQ(open_error(tall).empty(), rows == 1500000u);
    }
}

// An interlaced picture is decoded whole before its first row: up to 1 MiB
// a file gets 64 MiB of it; a pipe, whose size is not known when the
// picture is allocated, what the caller lets a reader hold of a pipe.
TEST(PngInput, InterlacedPicturesHaveATighterAllowance) {
    png_file rgba16;
    rgba16.colour_type = 6;
    rgba16.bit_depth = 16;
    rgba16.interlaced = true;
    // Data enough for the pixels as deflate counts them, well under 48 Mi pixels.
    const std::string padding = png_chunk("prVt", std::string(200000, 'p'));
    ReadLimits small_hold;
    small_hold.held_input_bytes = std::uint64_t(2896) * 2896 * 8;
    for (const std::uint32_t side : {2896u, 2897u}) {
        SCOPED_TRACE(side);
        rgba16.width = rgba16.height = side;
        const std::uint64_t bytes = std::uint64_t(side) * side * 8;
        std::istringstream file(rgba16.header() + padding + png_chunk("IDAT", "x"));
        test_support::PipeStream pipe(rgba16.header() + png_chunk("IDAT", "x"));
        test_support::PipeStream held_pipe(rgba16.header() + png_chunk("IDAT", "x"));
        const std::string start = "Image input: Interlaced PNG image of " + std::to_string(side) + " x " +
                                  std::to_string(side) + " pixels needs " + std::to_string(bytes) +
                                  " bytes to decode whole, more than ";
        // The default hold of a pipe, 1 GiB, takes both.
        EXPECT_EQ(open_error(pipe).find("to decode whole"), std::string::npos);
        if (side == 2896) {
            // Within the allowance: what fails is the data, which ends early.
            EXPECT_EQ(open_error(file).find("to decode whole"), std::string::npos);
            EXPECT_EQ(open_error(held_pipe, small_hold).find("to decode whole"), std::string::npos);
        } else {
            EXPECT_EQ(open_error(file), start + "a file of " + std::to_string(file.str().size()) + " bytes allows");
            EXPECT_EQ(open_error(held_pipe, small_hold),
                      start + "the " + std::to_string(small_hold.held_input_bytes) + " a pipe or terminal may hold");
        }
    }
}

// Damage after the last row leaves every pixel decoded: a warning, once the
// last row is read, and the same rows as the intact file.
TEST(PngInput, DamagePastTheLastRowIsAWarning) {
    png_file image;
    image.width = 40;
    image.height = 30;
    image.data_chunks = 2;
    for (const bool interlaced : {false, true}) {
        image.interlaced = interlaced;
        const std::string intact = image.bytes();
        const std::string end_chunk = png_chunk("IEND", "");
        const std::string without_end = intact.substr(0, intact.size() - end_chunk.size());
        std::string bad_crc = intact;
        bad_crc[without_end.size() - 1] ^= 0x55;  // the last image data chunk's CRC
        const struct {
            const char* what;
            std::string file;
            std::string warning;
        } cases[] = {
            {"intact", intact, ""},
            {"wrong CRC on the last data chunk", bad_crc, "PNG image: past the last row: invalid chunk checksum"},
            {"no end chunk", without_end, "PNG image: the file ends before its end chunk"},
            {"cut in the last CRC", without_end.substr(0, without_end.size() - 2),
             "PNG image: the file ends before its end chunk"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (interlaced ? ", interlaced" : ""));
            std::vector<std::string> warnings;
            const WarningScope collect([&](const std::string& text) { warnings.push_back(text); });
            EXPECT_EQ(our_decode(c.file), our_decode(intact));
            EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>() : std::vector<std::string>{c.warning});
        }
    }
}

template <class T>
void expect_written_and_read_back(const Image<T>& image, int channels) {
    std::ostringstream out;
    PNG::writePNG(image, out);
    const std::string file = out.str();
    Decoded reference;
    ASSERT_TRUE(libpng_decode(&file, &reference));
    EXPECT_EQ(our_decode(file), reference);
    EXPECT_EQ(reference.channels, channels);
    EXPECT_EQ(reference.sample_bytes, 1);
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(image.data());
    EXPECT_EQ(reference.samples, std::vector<unsigned char>(pixels, pixels + image.totalsize() * channels));
}

TEST(PngOutput, EightBitGreyAndRgbInMemory) {
    Image<unsigned char> grey(ImageRef(31, 7));
    Image<Rgb<unsigned char>> colour(ImageRef(5, 12));
    for (int i = 0; i < grey.totalsize(); ++i) grey.data()[i] = static_cast<unsigned char>(i * 37);
    for (int i = 0; i < colour.totalsize(); ++i)
        colour.data()[i] = Rgb<unsigned char>(static_cast<unsigned char>(i), static_cast<unsigned char>(i * 91),
                                              static_cast<unsigned char>(255 - i));
    expect_written_and_read_back(grey, 1);
    expect_written_and_read_back(colour, 3);

    std::ostringstream out;
    try {
        PNG::writePNG(Image<unsigned char>(ImageRef(0, 4)), out);
        FAIL();
    } catch (const Exceptions::Image_IO::WriteError& e) {
        EXPECT_EQ(e.message, "Error writing PNG: an image of 0 x 4 pixels has no pixels to write");
    }
    EXPECT_EQ(out.str(), "");
}

}  // namespace
