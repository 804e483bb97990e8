// TIFF input: a table of layouts written by libtiff from known pixels, each
// read back and compared with the grey image those pixels must give; the
// refusals with their messages; seekable and unseekable standard input.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/pixel_conversion.h"
#include "tests/support/pipe_stream.h"
#include "lumo/rgb.h"
#include "lumo/io/tiff/tiff_io.h"
#include "lumo/io/tiff/tiff_writer.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tiff_file.h"

using namespace Lumo;
using namespace std::string_literals;

using test_support::read_file;

namespace {

const int width = 37, height = 23;  // not a multiple of the tiles: edge tiles are cut

// A known 16-bit sample for every position; 8-bit files take its high byte.
unsigned sample16(int x, int y, int c) {
    return (static_cast<unsigned>(x) * 7919u + static_cast<unsigned>(y) * 104729u + static_cast<unsigned>(c) * 40503u +
            static_cast<unsigned>(x * y) * 13u) &
           0xFFFFu;
}
unsigned sample(int x, int y, int c, int bits) {
    if (bits == 16) return sample16(x, y, c);
    if (bits == 8) return sample16(x, y, c) >> 8;
    return (x + 2 * y) % 3 == 0 ? 1u : 0u;  // bilevel
}
unsigned palette_index(int x, int y) { return static_cast<unsigned>(x * 3 + y * 5) % 256; }
Rgb<unsigned char> palette_colour(unsigned i) {
    return Rgb<unsigned char>(static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                              static_cast<unsigned char>(i * 7));
}

struct Layout {
    const char* name;
    std::uint16_t samples, bits, photometric, compression, planar;
    std::uint32_t tile;  // tile width and length; 0 for strips of five rows
};

// Writes one row (or tile row) of plane `plane`, packed as the layout stores it.
void pack_row(const Layout& l, int y, int plane, int x0, int count, unsigned char* out) {
    const int per_pixel = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
    if (l.bits == 1) {
        for (int i = 0; i < count; ++i)
            if (x0 + i < width && sample(x0 + i, y, 0, 1)) out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
        return;
    }
    for (int i = 0; i < count; ++i)
        for (int s = 0; s < per_pixel; ++s) {
            const int c = l.planar == PLANARCONFIG_SEPARATE ? plane : s;
            unsigned v = x0 + i < width && y < height ? sample(x0 + i, y, c, l.bits) : 0;
            if (l.photometric == PHOTOMETRIC_PALETTE) v = x0 + i < width && y < height ? palette_index(x0 + i, y) : 0;
            const std::size_t at = static_cast<std::size_t>(i) * per_pixel + s;
            if (l.bits == 16)
                reinterpret_cast<std::uint16_t*>(out)[at] = static_cast<std::uint16_t>(v);
            else
                out[at] = static_cast<unsigned char>(v);
        }
}

// The file libtiff writes for the layout, little-endian unless `big_endian`.
std::string write_tiff(const Layout& l, bool big_endian = false) {
    test_support::libtiff_layout file;
    file.width = static_cast<std::uint32_t>(width);
    file.height = static_cast<std::uint32_t>(height);
    file.samples = l.samples;
    file.bits = l.bits;
    file.photometric = l.photometric;
    file.compression = l.compression;
    file.planar = l.planar;
    file.tile = l.tile;
    file.rows_per_strip = 5;
    file.big_endian = big_endian;
    file.extra = [&l](::TIFF* tif) {
        if (l.samples == 2 || l.samples == 4) {
            const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        }
        if (l.photometric == PHOTOMETRIC_PALETTE) {
            std::vector<std::uint16_t> red(256), green(256), blue(256);
            for (unsigned i = 0; i < 256; ++i) {
                red[i] = static_cast<std::uint16_t>(palette_colour(i).red * 257);
                green[i] = static_cast<std::uint16_t>(palette_colour(i).green * 257);
                blue[i] = static_cast<std::uint16_t>(palette_colour(i).blue * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
    };
    file.fill_row = [&l](int plane, std::uint32_t y, unsigned char* row, std::size_t bytes) {
        std::fill(row, row + bytes, 0);
        pack_row(l, static_cast<int>(y), plane, 0, width, row);
    };
    file.fill_tile = [&l](int plane, std::uint32_t x, std::uint32_t y, unsigned char* tile, std::size_t bytes) {
        std::fill(tile, tile + bytes, 0);
        const std::size_t row_bytes = bytes / l.tile;
        for (std::uint32_t r = 0; r < l.tile; ++r)
            pack_row(l, static_cast<int>(y + r), plane, static_cast<int>(x), static_cast<int>(l.tile),
                     tile + r * row_bytes);
    };
    return test_support::libtiff_file(file);
}

template <class T>
unsigned char cie(T r, T g, T b) {
    unsigned char grey = 0;
    Pixel::CIE<Rgb<T>, unsigned char>::convert(Rgb<T>(r, g, b), grey);
    return grey;
}

// The grey value the layout's pixel at (x, y) must load as.
unsigned char expected_grey(const Layout& l, int x, int y) {
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        const Rgb<unsigned char> c = palette_colour(palette_index(x, y));
        return cie(c.red, c.green, c.blue);
    }
    if (l.bits == 1) return sample(x, y, 0, 1) ? cie<unsigned char>(255, 255, 255) : 0;
    const unsigned v = sample(x, y, 0, l.bits);
    if (l.photometric == PHOTOMETRIC_MINISWHITE) {
        // Grey with alpha is read through the RGBA raster, as three equal channels.
        if (l.samples == 2) return cie<unsigned char>(255 - v, 255 - v, 255 - v);
        return static_cast<unsigned char>(l.bits == 16 ? (65535 - v) >> 8 : 255 - v);
    }
    if (l.samples == 1) return static_cast<unsigned char>(l.bits == 16 ? v >> 8 : v);
    const unsigned g = sample(x, y, 1, l.bits), b = sample(x, y, 2, l.bits);
    if (l.bits == 16)
        return cie<unsigned short>(static_cast<unsigned short>(v), static_cast<unsigned short>(g),
                                   static_cast<unsigned short>(b));
    return cie<unsigned char>(static_cast<unsigned char>(v), static_cast<unsigned char>(g),
                              static_cast<unsigned char>(b));
}

std::vector<int> load(const std::string& file) {
    std::istringstream in(file);
    Image<unsigned char> image;
    img_load(image, in);
    EXPECT_EQ(image.size().x, width);
    EXPECT_EQ(image.size().y, height);
    return std::vector<int>(image.data(), image.data() + image.totalsize());
}

std::string load_error(const std::string& file) {
    try {
        std::istringstream in(file);
        Image<unsigned char> image;
        img_load(image, in);
    } catch (const Exceptions::All& e) {
        return e.message;
    }
    return "(no error)";
}

const std::uint16_t none = COMPRESSION_NONE, lzw = COMPRESSION_LZW, deflate = COMPRESSION_ADOBE_DEFLATE;
const std::uint16_t contig = PLANARCONFIG_CONTIG, separate = PLANARCONFIG_SEPARATE;
const std::uint16_t black0 = PHOTOMETRIC_MINISBLACK, white0 = PHOTOMETRIC_MINISWHITE, rgb = PHOTOMETRIC_RGB;

TEST(TiffInput, LayoutsLoadAsTheirPixels) {
    const Layout layouts[] = {
        {"grey 8", 1, 8, black0, none, contig, 0},
        {"grey 8 LZW", 1, 8, black0, lzw, contig, 0},
        {"grey 8 deflate tiled", 1, 8, black0, deflate, contig, 16},
        {"grey 16", 1, 16, black0, none, contig, 0},
        {"grey 16 tiled", 1, 16, black0, deflate, contig, 32},
        {"white-is-zero 8", 1, 8, white0, none, contig, 0},
        {"white-is-zero 16", 1, 16, white0, lzw, contig, 0},
        {"white-is-zero 8 tiled", 1, 8, white0, none, contig, 16},
        {"RGB 8", 3, 8, rgb, lzw, contig, 0},
        {"RGB 8 tiled", 3, 8, rgb, none, contig, 16},
        {"RGB 16", 3, 16, rgb, deflate, contig, 0},
        {"RGBA 8, alpha ignored", 4, 8, rgb, none, contig, 0},
        {"RGBA 16 tiled, alpha ignored", 4, 16, rgb, lzw, contig, 16},
        // Through the RGBA raster:
        {"RGB 8 separate planes", 3, 8, rgb, deflate, separate, 0},
        {"RGB 8 separate planes tiled", 3, 8, rgb, none, separate, 16},
        {"palette", 1, 8, PHOTOMETRIC_PALETTE, lzw, contig, 0},
        {"palette tiled", 1, 8, PHOTOMETRIC_PALETTE, none, contig, 16},
        {"bilevel", 1, 1, black0, none, contig, 0},
        {"bilevel tiled", 1, 1, black0, deflate, contig, 16},
        {"white-is-zero grey with alpha", 2, 8, white0, none, contig, 0},
    };
    for (const Layout& l : layouts) {
        std::vector<int> expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) expected.push_back(expected_grey(l, x, y));
        // Big-endian files ("MM") the same, 16-bit samples swapped by libtiff.
        for (bool big_endian : {false, true}) {
            SCOPED_TRACE(std::string(l.name) + (big_endian ? ", big-endian" : ""));
            const std::string file = write_tiff(l, big_endian);
            ASSERT_EQ(file.substr(0, 2), big_endian ? "MM" : "II");
            EXPECT_EQ(load(file), expected);
        }
    }
}

// A file of several pages gives its first.
TEST(TiffInput, FirstPageOfSeveral) {
    test_support::libtiff_layout l;
    l.width = 3;
    l.pages = 3;
    int page = 0;
    l.fill_row = [&page](int, std::uint32_t, unsigned char* row, std::size_t bytes) {
        std::fill(row, row + bytes, static_cast<unsigned char>(10 + page++));
    };
    std::istringstream in(test_support::libtiff_file(l));
    Image<unsigned char> image;
    img_load(image, in);
    EXPECT_EQ(std::vector<int>(image.data(), image.data() + image.totalsize()), (std::vector<int>{10, 10, 10}));
}

// A minimal little-endian TIFF of one directory followed by `data`; entry
// values of 0xFFFFFFFF are replaced by the offset of the data.
struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};
std::string minimal_tiff(const std::vector<Entry>& entries, const std::string& data) {
    std::vector<test_support::tiff_entry> directory;
    for (const Entry& e : entries)
        directory.push_back({e.tag, e.type, e.count,
                             e.value == 0xFFFFFFFFu ? test_support::tiff_data_offset(entries.size()) : e.value});
    return test_support::tiff_directory_file(directory, data);
}
const std::uint16_t SHORT = 3, LONG = 4;
const std::uint32_t at_data = 0xFFFFFFFFu;

// A 4 x 4 grey file of one uncompressed strip, without a SamplesPerPixel tag.
std::string grey_4x4(const std::string& data, std::uint32_t bits = 8, std::uint32_t w = 4, std::uint32_t h = 4) {
    return minimal_tiff({{256, LONG, 1, w},
                         {257, LONG, 1, h},
                         {258, SHORT, 1, bits},
                         {259, SHORT, 1, 1},
                         {262, SHORT, 1, 1},
                         {273, LONG, 1, at_data},
                         {278, LONG, 1, h},
                         {279, LONG, 1, static_cast<std::uint32_t>((w * bits + 7) / 8 * h)}},
                        data);
}

std::vector<int> load_any(const std::string& file) {
    std::istringstream in(file);
    Image<unsigned char> image;
    img_load(image, in);
    return std::vector<int>(image.data(), image.data() + image.totalsize());
}

TEST(TiffInput, NoSamplesPerPixelTagMeansOneSample) {
    std::string pixels;
    for (int i = 0; i < 16; ++i) pixels += static_cast<char>(i * 16);
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(i * 16);
    EXPECT_EQ(load_any(grey_4x4(pixels)), expected);
}

// The reader works from wherever the stream stands: TIFF offsets count from there.
TEST(TiffInput, OffsetsCountFromTheStreamPosition) {
    const Layout l = {"grey 8", 1, 8, black0, lzw, contig, 0};
    std::istringstream in("junk" + write_tiff(l));
    in.seekg(4);
    Image<unsigned char> image;
    TIFF::readTIFF(image, in);
    ASSERT_EQ(image.size().x, width);
    EXPECT_EQ(image[ImageRef(5, 7)], expected_grey(l, 5, 7));
}

TEST(TiffInput, RefusedFiles) {
    const std::string one_strip = grey_4x4(std::string(16, '\x40'));
    const std::string padding(6u << 20, '\0');  // a file large enough for the raster limit to decide
    struct Case {
        const char* name;
        std::string file, message;
    } cases[] = {
        {"grey with alpha, 8 bits", write_tiff({"", 2, 8, black0, none, contig, 0}),
         "Image input: Unsupported subtype of TIFF image: Grey-alpha not yet supported"},
        {"grey with alpha, 16 bits", write_tiff({"", 2, 16, black0, lzw, contig, 16}),
         "Image input: Unsupported subtype of TIFF image: Grey-alpha not yet supported"},
        {"header cut short", "II*\0\x08\0"s, "Image input: Cannot read TIFF header"},
        {"no directory", "II*\0\0\0\0\0"s, "Image input: Error in TIFF image."},  // libtiff says nothing
        {"more pixels than an image holds", grey_4x4("", 8, 100000, 100000),
         "Image input: TIFF image of 100000 x 100000 pixels is too large for a file of 110 bytes."},
        {"sides past an int", grey_4x4("", 8, 1u << 31, 1),
         "Image input: TIFF image of 2147483648 x 1 pixels has too many pixels."},
        {"huge image in a tiny file", grey_4x4("", 8, 20000, 20000),
         "Image input: TIFF image of 20000 x 20000 pixels is too large for a file of 110 bytes."},
        {"huge tiles on a tiny image",
         minimal_tiff({{256, LONG, 1, 4},
                       {257, LONG, 1, 4},
                       {258, SHORT, 1, 8},
                       {262, SHORT, 1, 1},
                       {322, LONG, 1, 65536},
                       {323, LONG, 1, 65536},
                       {324, LONG, 1, at_data},
                       {325, LONG, 1, 16}},
                      std::string(16, '\0')),
         "Image input: TIFF image of 4 x 4 pixels decodes to 4294967296 bytes, too many for a file of 126 bytes."},
        {"raster over its limit", grey_4x4(padding, 4, 16384, 16385),
         "Image input: TIFF image of 16384 x 16385 pixels is too large for the RGBA raster (1073807360 bytes, at most "
         "1073741824)."},
    };
    for (const Case& c : cases) EXPECT_EQ(load_error(c.file), c.message) << c.name;

    // Cut inside the pixel data: libtiff's own message, on both paths.
    EXPECT_EQ(load_error(one_strip.substr(0, one_strip.size() - 6)).rfind("Image input: Read error at scanline", 0),
              0u);
    const std::string four_bit = grey_4x4(std::string(8, '\x5A'), 4);
    EXPECT_EQ(load_any(four_bit).size(), 16u);
    EXPECT_EQ(load_error(four_bit.substr(0, four_bit.size() - 3)).rfind("Image input: Read error at scanline", 0), 0u);
}

// The caller's limits: the allowance a small file buys scales, and a pipe is
// held only up to the bytes the caller allows.
TEST(TiffInput, TheCallersLimitsApply) {
    ReadLimits scaled;
    scaled.allowance_scale = 16;
    std::istringstream huge(grey_4x4("", 8, 20000, 20000));
    EXPECT_EQ(open_image_reader(huge, scaled)->x_size(), 20000);

    const std::string file = grey_4x4(std::string(16, '\x40'));
    ReadLimits small_hold;
    small_hold.held_input_bytes = file.size() - 1;
    test_support::PipeStream pipe(file);
    try {
        open_image_reader(pipe, small_hold);
        ADD_FAILURE() << "held more than the limit";
    } catch (const Exceptions::Image_IO::UnsupportedImageType& e) {
        EXPECT_EQ(e.message, "Image input: TIFF read from a pipe or terminal is held in memory, at most " +
                                 std::to_string(file.size() - 1) + " bytes; this one is larger");
    }
    small_hold.held_input_bytes = file.size();
    test_support::PipeStream fitting(file);
    EXPECT_EQ(open_image_reader(fitting, small_hold)->x_size(), 4);
}

// A pipe is held in pieces of 1 MiB: rows that straddle them, and the
// whole file, read as from the file itself.
TEST(TiffInput, PipeOfSeveralPiecesReadsAsTheFile) {
    const std::uint32_t side = 1500;  // 2.25 MB of samples
    std::string pixels(std::size_t(side) * side, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 + i / 4093);
    const std::string file = grey_4x4(pixels, 8, side, side);
    test_support::PipeStream pipe(file, 65536);
    Image<unsigned char> piped;
    img_load(piped, pipe);
    EXPECT_EQ(std::vector<int>(piped.data(), piped.data() + piped.totalsize()), load_any(file));
}

TEST(TiffInput, ReaderRefusesRowsItCannotDeliver) {
    std::istringstream grey(grey_4x4(std::string(16, '\x40')));
    TIFF::tiff_in lines(grey);
    unsigned short wide[16];
    try {
        lines.read_pixel_lines(wide, 1);
        ADD_FAILURE();
    } catch (const Exceptions::Image_IO::ReadTypeMismatch& e) {
        EXPECT_EQ(e.message, "Image input: Attempting to read 16bit data from 8bit file (probably an internal error).");
    }

    std::istringstream bilevel(grey_4x4(std::string(4, '\x5A'), 1));
    TIFF::tiff_in raster(bilevel);
    EXPECT_EQ(raster.channels(), 4);
    unsigned char rows[4 * 4 * 4];
    raster.read_pixel_lines(rows, 3);
    try {
        raster.read_pixel_lines(rows, 2);
        ADD_FAILURE();
    } catch (const Exceptions::Image_IO::InternalLibraryError& e) {
        EXPECT_EQ(e.message, "Internal error in Lumo library: Read past end of image.");
    }
}

// Standard input that cannot seek (a pipe) is read into memory first and
// decodes as the same file does, up to the stated limit.
TEST(TiffInput, StandardInputFromAPipe) {
    char name[] = "/tmp/test_tiff_io_XXXXXX";
    close(mkstemp(name));
    {
        std::ofstream out(name, std::ios::binary);
        out << write_tiff({"", 3, 8, rgb, lzw, contig, 16}, true);
    }
    const test_support::ProcessResult named = test_support::run_process({SEGCORNER_BINARY, "-l", name});
    const test_support::ProcessResult redirected = test_support::run_process({SEGCORNER_BINARY, "-l"}, read_file(name));
    const test_support::ProcessResult piped =
        test_support::run_process({"/bin/sh", "-c", "cat '"s + name + "' | '" + SEGCORNER_BINARY + "' -l"});
    const test_support::ProcessResult too_large = test_support::run_process(
        {"/bin/sh", "-c", "{ printf 'II*'; head -c 1073741824 /dev/zero; } | '"s + SEGCORNER_BINARY + "' -l"});
    unlink(name);

    EXPECT_EQ(named.status, 0);
    EXPECT_NE(named.out, "");
    EXPECT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.out, named.out);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, named.out);
    EXPECT_EQ(too_large.status, 1);
    EXPECT_EQ(too_large.err,
              "Error: Image input: TIFF read from a pipe or terminal is held in memory, at most 1073741824 bytes "
              "(1 GiB); this one is larger\n");
}

// Our writer's files: Adobe Deflate, the pixels back exactly.
TEST(TiffOutput, Deflate) {
    Image<Rgb<unsigned char>> image(ImageRef(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y][x] = Rgb<unsigned char>(static_cast<unsigned char>(sample(x, y, 0, 8)),
                                             static_cast<unsigned char>(sample(x, y, 1, 8)),
                                             static_cast<unsigned char>(sample(x, y, 2, 8)));
    std::ostringstream out;
    TIFF::writeTIFF(image, out);
    char name[] = "/tmp/test_tiff_io_XXXXXX";
    close(mkstemp(name));
    std::ofstream(name, std::ios::binary) << out.str();
    ::TIFF* tif = TIFFOpen(name, "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t compression = 0, predictor = 0, samples = 0, bits = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    bool same = true;
    for (int y = 0; y < height; ++y) {
        TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
        same = same && std::memcmp(row.data(), image[y], row.size()) == 0;
    }
    TIFFClose(tif);
    unlink(name);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_EQ(predictor, PREDICTOR_NONE);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(bits, 8);
    EXPECT_TRUE(same);
}

}  // namespace

namespace {

// Where the colour map of a file written by write_tiff lies, in either byte order.
std::size_t colour_map_offset(const std::string& file) {
    const bool big = file[0] == 'M';
    const auto number = [&](std::size_t at, int bytes) {
        std::size_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::size_t>(static_cast<unsigned char>(file[at + (big ? bytes - 1 - i : i)]))
                     << (8 * i);
        return value;
    };
    const std::size_t directory = number(4, 4);
    for (std::size_t i = 0; i < number(directory, 2); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (number(entry, 2) == TIFFTAG_COLORMAP) return number(entry + 8, 4);
    }
    return std::string::npos;
}

// A palette file cut inside its colour map: libtiff would read the indices as
// grey, but without the map there are no colours to read, in either byte order.
TEST(TiffInput, PaletteWithoutItsColourMapIsRefused) {
    for (bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        const std::string file = write_tiff({"", 1, 8, PHOTOMETRIC_PALETTE, none, contig, 0}, big_endian);
        const std::size_t map = colour_map_offset(file);
        ASSERT_LT(map + 10, file.size());
        std::istringstream in(file.substr(0, map + 10));
        std::string message = "(no error)";
        try {
            TIFF::tiff_in reader(in);
        } catch (const Exceptions::All& e) {
            message = e.message;
        }
        EXPECT_EQ(message, "Image input: TIFF palette image has no readable colour map.");
    }
}

// JPEG strips and tiles are counted from their headers before libtiff decodes them
// (tests/fixtures/outside has one of 99 scans that is refused); ordinary
// ones decode.
TEST(TiffInput, JpegTilesWithinTheBudgetDecode) {
    for (std::uint16_t samples : {1, 3}) {
        const Layout layout = {"", samples, 8, samples == 1 ? black0 : rgb, COMPRESSION_JPEG, contig, 16};
        EXPECT_EQ(load(write_tiff(layout)).size(), static_cast<std::size_t>(width) * height);
    }
}

}  // namespace
