// Files as other programs write them: every BMP, PNG, WebP and TIFF variant
// we read, made by ImageMagick, PIL or netpbm from one colour and one grey
// picture (or by our own builder where no common program writes the
// variant). Each must give the pixels ImageMagick decodes from it, and the
// tool must find in it exactly the corners it finds in those pixels as PNM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/io/image_io.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"
#include "tests/support/format_files.h"
#include "tests/support/process.h"
#include "tests/support/reader_samples.h"

using test_support::decode;
using test_support::read_file;
using test_support::Samples;
using test_support::run_process;

namespace {

struct Variant {
    const char* name;
    std::string command;  // run in the scratch directory; writes `v` + extension
    const char* extension;
};

class FormatVariants : public test_support::FormatFilesTest {
protected:
    void SetUp() override {
        FormatFilesTest::SetUp();
        const std::string samples = std::string(SOURCE_DIR) + "/samples/";
        ASSERT_EQ(shell("convert '" + samples + "coffee.jpg' -resize 160x120! colour.ppm && convert '" + samples +
                        "rocket.pgm' -resize 160x120! grey.pgm"),
                  0);
    }

    std::string corners(const std::string& file) {
        const test_support::ProcessResult r = run_process({SEGCORNER_BINARY, "-l", file});
        EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        return r.out;
    }

    // Our reading of the variant against ImageMagick's decode of it to PNM of
    // the same layout (the first page of a multi-page file).
    void check(const std::string& variant) {
        const Samples ours = decode(variant);
        const std::string reference = path("reference.pnm");
        ASSERT_EQ(shell("convert '" + variant + "[0]' -alpha off -depth " + (ours.two_byte ? "16 " : "8 ") +
                        (ours.channels == 1 ? "pgm:" : "ppm:") + reference),
                  0);
        const Samples theirs = decode(reference);
        EXPECT_EQ(ours.width, theirs.width);
        EXPECT_EQ(ours.height, theirs.height);
        EXPECT_EQ(ours.channels, theirs.channels);
        EXPECT_TRUE(ours.values == theirs.values) << "the pixels differ";
        const std::string found = corners(variant);
        EXPECT_NE(found, "");
        EXPECT_EQ(found, corners(reference));
    }
};

const char* const python = "/usr/bin/python3 -c \"from PIL import Image; ";

TEST_F(FormatVariants, MadeByOtherProgramsReadAsTheirPixels) {
    const std::vector<Variant> variants = {
        {"BMP 1-bit (ImageMagick)", "convert colour.ppm -monochrome BMP3:v.bmp", ".bmp"},
        {"BMP 4-bit palette (ImageMagick)", "convert colour.ppm -colors 16 -type palette BMP3:v.bmp", ".bmp"},
        {"BMP 8-bit palette (ImageMagick)", "convert colour.ppm -colors 200 -type palette BMP3:v.bmp", ".bmp"},
        {"BMP RLE8 (ImageMagick)", "convert colour.ppm -colors 200 -compress RLE BMP3:v.bmp", ".bmp"},
        {"BMP 16-bit BITFIELDS 5-6-5 (ImageMagick)", "convert colour.ppm -define bmp:subtype=RGB565 BMP:v.bmp", ".bmp"},
        {"BMP 16-bit BITFIELDS 5-5-5 (ImageMagick)", "convert colour.ppm -define bmp:subtype=RGB555 BMP:v.bmp", ".bmp"},
        {"BMP 24-bit (ImageMagick)", "convert colour.ppm -type truecolor BMP3:v.bmp", ".bmp"},
        {"BMP 32-bit BITFIELDS with alpha (ImageMagick)",
         "convert colour.ppm -alpha set -channel A -fx 'i/w' +channel BMP:v.bmp", ".bmp"},
        {"BMP OS/2 8-bit (ImageMagick)", "convert colour.ppm -colors 100 -type palette BMP2:v.bmp", ".bmp"},
        {"BMP OS/2 24-bit (netpbm)", "ppmtobmp -os2 colour.ppm > v.bmp 2>/dev/null", ".bmp"},
        {"BMP 4-bit (netpbm)", "convert colour.ppm -colors 16 ppm:- | ppmtobmp -bpp 4 > v.bmp 2>/dev/null", ".bmp"},
        {"BMP 8-bit grey (PIL)", std::string(python) + "Image.open('grey.pgm').save('v.bmp')\"", ".bmp"},
        {"BMP 1-bit (PIL)", std::string(python) + "Image.open('grey.pgm').convert('1').save('v.bmp')\"", ".bmp"},
        {"BMP 32-bit BI_RGB (PIL)", std::string(python) + "Image.open('colour.ppm').convert('RGBA').save('v.bmp')\"",
         ".bmp"},

        {"PNG grey (ImageMagick)", "convert grey.pgm v.png", ".png"},
        {"PNG 1-bit grey (ImageMagick)", "convert grey.pgm -monochrome v.png", ".png"},
        {"PNG 16-bit grey (ImageMagick)",
         "convert grey.pgm -define png:bit-depth=16 -define png:color-type=0 v.png", ".png"},
        {"PNG palette (ImageMagick)", "convert colour.ppm -colors 100 PNG8:v.png", ".png"},
        {"PNG RGB (ImageMagick)", "convert colour.ppm PNG24:v.png", ".png"},
        {"PNG RGBA (ImageMagick)", "convert colour.ppm -alpha set -channel A -fx 'j/h' +channel PNG32:v.png", ".png"},
        {"PNG 16-bit RGB (ImageMagick)", "convert colour.ppm PNG48:v.png", ".png"},
        {"PNG 16-bit RGBA (ImageMagick)", "convert colour.ppm -alpha set PNG64:v.png", ".png"},
        {"PNG interlaced RGB (ImageMagick)", "convert colour.ppm -interlace PNG PNG24:v.png", ".png"},
        {"PNG interlaced 2-bit grey (ImageMagick)",
         "convert grey.pgm -colors 4 -colorspace gray -interlace PNG -define png:bit-depth=2 v.png", ".png"},
        {"PNG grey with alpha (PIL)", std::string(python) + "Image.open('grey.pgm').convert('LA').save('v.png')\"",
         ".png"},
        {"PNG palette with transparency (PIL)",
         std::string(python) + "Image.open('colour.ppm').convert('P', palette=Image.ADAPTIVE).save('v.png', "
                               "transparency=3)\"",
         ".png"},
        {"PNG 16-bit grey (PIL)",
         std::string(python) + "Image.open('grey.pgm').convert('I').point(lambda v: v * 257).convert('I;16')"
                               ".save('v.png')\"",
         ".png"},

        {"WebP lossy (ImageMagick)", "convert colour.ppm -quality 80 v.webp", ".webp"},
        {"WebP lossless (ImageMagick)", "convert colour.ppm -define webp:lossless=true v.webp", ".webp"},
        {"WebP lossy with alpha (cwebp)",
         "convert colour.ppm -alpha set -channel A -fx 'i/w' +channel a.png && cwebp -quiet -q 70 a.png -o v.webp",
         ".webp"},
        {"WebP lossless (PIL)", std::string(python) + "Image.open('colour.ppm').save('v.webp', lossless=True)\"",
         ".webp"},

        {"TIFF big-endian (ImageMagick)", "convert colour.ppm -define tiff:endian=msb v.tif", ".tif"},
        {"TIFF big-endian 16-bit grey (ImageMagick)", "convert grey.pgm -depth 16 -define tiff:endian=msb v.tif",
         ".tif"},
        {"TIFF big-endian LZW palette (tiffcp)",
         // At 8 bits: ImageMagick rounds 16-bit colour maps to 8 bits, libtiff keeps the high byte.
         "convert colour.ppm -colors 50 -depth 8 -type palette -compress lzw p.tif && tiffcp -B p.tif v.tif", ".tif"},
        {"TIFF of two pages: the first (ImageMagick)", "convert colour.ppm grey.pgm v.tif", ".tif"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string file = path(std::string("v") + v.extension);
        std::remove(file.c_str());
        if (shell(v.command) != 0) continue;
        check(file);
    }
}

// Variants no common program writes, built from the same pictures and
// decoded by ImageMagick for the comparison.
TEST_F(FormatVariants, BuiltByUsReadAsImageMagickReadsThem) {
    const Samples colour = decode(path("colour.ppm"));
    const Samples grey = decode(path("grey.pgm"));
    const int w = colour.width, h = colour.height;
    const auto rgb = [&colour, w](int x, int y, int c) {
        return colour.values[(static_cast<std::size_t>(y) * w + x) * 3 + static_cast<std::size_t>(c)];
    };

    // 16 bits a pixel without masks: 5-5-5.
    test_support::bmp_file rgb555;
    rgb555.bits = 16;
    rgb555.width = w;
    rgb555.height = h;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            rgb555.pixels += test_support::le16((rgb(x, y, 0) >> 3) << 10 | (rgb(x, y, 1) >> 3) << 5 | rgb(x, y, 2) >> 3);

    // Top-down 24 bits (a negative height).
    test_support::bmp_file top_down;
    top_down.bits = 24;
    top_down.width = w;
    top_down.height = -h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 2; c >= 0; --c) top_down.pixels += static_cast<char>(rgb(x, y, c));
        top_down.pixels.append(static_cast<std::size_t>((4 - 3 * w % 4) % 4), '\0');
    }

    // RLE4 of the grey picture at 16 levels: runs of a level, literal runs of
    // changing levels, and on every tenth row a jump over its first pixels,
    // which keep index 0. (ImageMagick takes an end of bitmap before the last
    // row for a truncated file, so the data covers every row.)
    test_support::bmp_file rle4;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.width = grey.width;
    rle4.height = grey.height;
    rle4.colours_used = 16;
    rle4.palette = test_support::bmp_palette(16, [](int i) {
        const unsigned char v = static_cast<unsigned char>(i * 17);
        return test_support::bgr{v, v, v};
    });
    const auto level = [&grey](int x, int y) {
        return grey.values[static_cast<std::size_t>(grey.height - 1 - y) * grey.width + x] >> 4;
    };
    for (int y = 0; y < grey.height; ++y) {
        int start = 0;
        if (y % 10 == 5) {
            start = 5;
            rle4.pixels += std::string("\0\2\5\0", 4);  // delta: 5 right
        }
        for (int x = start; x < grey.width;) {
            int run = 1;
            while (x + run < grey.width && run < 255 && level(x + run, y) == level(x, y)) ++run;
            if (run >= 3 || grey.width - x < 3) {
                rle4.pixels += {static_cast<char>(run), static_cast<char>(level(x, y) * 17)};
            } else {
                run = std::min(grey.width - x, 6);
                std::string literal;
                for (int i = 0; i < run; i += 2)
                    literal += static_cast<char>(level(x + i, y) << 4 | (i + 1 < run ? level(x + i + 1, y) : 0));
                if (literal.size() % 2) literal += '\0';
                rle4.pixels += std::string{'\0', static_cast<char>(run)} + literal;
            }
            x += run;
        }
        rle4.pixels += std::string(2, '\0');  // end of line
    }
    rle4.pixels += std::string("\0\1", 2);  // end of bitmap

    for (const auto& built : {std::make_pair("BMP 16-bit BI_RGB", &rgb555), std::make_pair("BMP top-down", &top_down),
                              std::make_pair("BMP RLE4", &rle4)}) {
        SCOPED_TRACE(built.first);
        const std::string file = path("built.bmp");
        std::ofstream(file, std::ios::binary) << built.second->bytes();
        check(file);
    }
}

// The marked raster written as PNG or TIFF reads back as the same pixels as
// the raw PNM the tool writes for a name without an extension.
TEST_F(FormatVariants, MarkedRasterRoundTrips) {
    for (const char* input : {"colour.ppm", "grey.pgm"}) {
        SCOPED_TRACE(input);
        const std::string pnm = path("marked"), png = path("marked.png"), tif = path("marked.TIF");
        for (const std::string& out : {pnm, png, tif}) {
            const test_support::ProcessResult r = run_process({SEGCORNER_BINARY, path(input), out});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        const Samples expected = decode(pnm);
        EXPECT_EQ(expected.channels, 3);
        EXPECT_EQ(read_file(png).substr(1, 3), "PNG");
        EXPECT_EQ(read_file(tif).substr(0, 2), "II");
        for (const std::string& out : {png, tif}) {
            const Samples back = decode(out);
            EXPECT_EQ(back.channels, 3);
            EXPECT_TRUE(back.values == expected.values) << out;
        }
    }
}

}  // namespace
