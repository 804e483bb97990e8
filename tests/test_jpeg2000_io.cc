// The JPEG 2000 reader: files opj_compress, ImageMagick and PIL write (JP2
// and raw codestreams, lossless and lossy, grey and colour, 8, 12 and 16
// bits, tiled) read to the pixels opj_decompress gives, and damaged or
// hostile files refused with one line.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lumo/io/image_io.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"
#include "tests/support/format_files.h"
#include "tests/support/process.h"
#include "tests/support/reader_samples.h"

using test_support::decode;
using test_support::read_file;
using test_support::Samples;

namespace {

class Jpeg2000Input : public test_support::FormatFilesTest {};

// An outside program encodes the same pictures in several ways. The result is read here directly,
// and once more after opj_decompress has turned it into a PNM. The two must be equal even for
// lossy files, because both start from the same coded data and the original picture takes no part
// in the comparison.
TEST_F(Jpeg2000Input, FilesOtherProgramsWriteReadAsOpjDecompressDecodesThem) {
    const std::string samples = std::string(SOURCE_DIR) + "/samples/";
    // The exclamation mark makes ImageMagick take the size as given, whatever the proportions.
    // With 451 x 333 pixels, tiles of 64 x 64 leave partial ones at the right and lower edges: 451
    // = 7 * 64 + 3 and 333 = 5 * 64 + 13.
    ASSERT_EQ(shell("convert '" + samples + "coffee.jpg' -resize 451x333! colour.ppm && convert '" + samples +
                    "rocket.pgm' -resize 333x251! grey.pgm && convert colour.ppm -depth 16 colour16.ppm && "
                    "convert grey.pgm -depth 16 grey16.pgm && convert grey.pgm -depth 12 grey12.pgm"),
              0);
    const std::string pil = "/usr/bin/python3 -c \"from PIL import Image; ";
    struct Variant {
        const char* name;
        std::string command;  // writes the file named by `file`
        const char* file;
        const char* reference;  // the PNM opj_decompress writes
    };
    const std::vector<Variant> variants = {
        {"JP2 lossless colour (opj_compress)", "opj_compress -i colour.ppm -o v.jp2", "v.jp2", "ppm"},
        {"JP2 lossless grey (opj_compress)", "opj_compress -i grey.pgm -o v.jp2", "v.jp2", "pgm"},
        {"codestream lossless colour (opj_compress)", "opj_compress -i colour.ppm -o v.j2k", "v.j2k", "ppm"},
        {"JP2 16-bit colour (opj_compress)", "opj_compress -i colour16.ppm -o v.jp2", "v.jp2", "ppm"},
        {"codestream 16-bit grey (opj_compress)", "opj_compress -i grey16.pgm -o v.j2k", "v.j2k", "pgm"},
        {"codestream 12-bit grey (opj_compress)", "opj_compress -i grey12.pgm -o v.j2k", "v.j2k", "pgm"},
        {"JP2 tiled 64 x 64 (opj_compress)", "opj_compress -i colour.ppm -o v.jp2 -t 64,64", "v.jp2", "ppm"},
        {"JP2 lossy 20:1 (opj_compress)", "opj_compress -i colour.ppm -o v.jp2 -r 20", "v.jp2", "ppm"},
        {"JP2 lossy, 9/7 irreversible (opj_compress)", "opj_compress -i grey.pgm -o v.jp2 -I -r 10", "v.jp2",
         "pgm"},
        {"JP2 colour (ImageMagick)", "convert colour.ppm -quality 50 v.jp2", "v.jp2", "ppm"},
        {"codestream grey (ImageMagick)", "convert grey.pgm J2K:v.j2k", "v.j2k", "pgm"},
        {"JP2 colour (PIL)", pil + "Image.open('colour.ppm').save('v.jp2')\"", "v.jp2", "ppm"},
        {"codestream tiled (PIL)", pil + "Image.open('grey.pgm').save('v.j2k', tile_size=(100, 90))\"", "v.j2k",
         "pgm"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // A writer that is missing or fails drops its variant and lets the others run. Leaving
        // before the decode also keeps a v.jp2 left by an earlier variant from being compared
        // under this name.
        if (shell(v.command + " > /dev/null") != 0) continue;
        const Samples ours = decode(path(v.file));
        const std::string reference = std::string("reference.") + v.reference;
        ASSERT_EQ(shell("opj_decompress -i " + std::string(v.file) + " -o " + reference + " > /dev/null"), 0);
        EXPECT_TRUE(ours == decode(path(reference))) << "differs from opj_decompress";
    }
}

TEST_F(Jpeg2000Input, DamagedAndHostileFilesAreRefusedWithOneLine) {
    ASSERT_EQ(shell("convert -size 64x48 gradient: g.pgm && opj_compress -i g.pgm -o small.j2k > /dev/null"), 0);
    const std::string small = read_file(path("small.j2k"));
    // Copies the small valid codestream and overwrites the declared image and tile sizes, leaving
    // the coded data as it was. A raw codestream serves here because no JP2 boxes come before the
    // size fields, so their positions are fixed.
    const auto with_siz = [&small](std::uint32_t width, std::uint32_t height, std::uint32_t tile_width,
                                   std::uint32_t tile_height) {
        std::string forged = small;
        const auto put = [&forged](std::size_t at, std::uint32_t v) {
            // The fields are big-endian: 60000 is 0x0000EA60 and is stored as 00 00 EA 60.
            for (int i = 0; i < 4; ++i) forged[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
        };
        // SOC, SIZ marker, length, capabilities: the sizes start at byte 8.
        put(8, width);
        put(12, height);
        put(24, tile_width);
        put(28, tile_height);
        return forged;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The explicit string lengths matter for the signature: it starts with zero bytes, at which a
    // constructor taking a plain literal would stop and give an empty string.
    std::vector<Case> cases = {
        {"60000 x 60000 declared in a small file", with_siz(60000, 60000, 60000, 60000)},
        {"a million tiles of 1 x 1", with_siz(1000, 1000, 1, 1)},
        {"no size", with_siz(0, 0, 1, 1)},
        {"only the codestream's start", std::string("\xff\x4f\xff\x51", 4)},
        {"a JP2 signature alone", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12)},
    };
    // Six bytes end before the sizes at byte 8, and twenty end after the image size but before the
    // tile size at byte 24. The cast gives the list a single element type, which the braces need.
    for (std::size_t cut : {6u, 20u, 60u, static_cast<unsigned>(small.size() / 2)})
        cases.push_back({"cut short", small.substr(0, cut)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_refused_with_one_line(c.bytes);
    }
}

}  // namespace
