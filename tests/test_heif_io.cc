// The HEIF reader: HEIC and AVIF files heif-enc, avifenc and ImageMagick
// write read to the pixels libheif's own heif-convert gives (the same
// library's decode: libavif's avifdec turns YUV into RGB with other
// rounding, and leaves rotation and mirroring to its caller), lossless AVIF
// to its source's exact pixels, and damaged or hostile files refused with
// one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/files.h"
#include "tests/support/format_files.h"
#include "tests/support/process.h"
#include "tests/support/reader_samples.h"

using test_support::decode;
using test_support::read_file;
using test_support::Samples;

namespace {

class HeifInput : public test_support::FormatFilesTest {};

// 16-bit samples compared as 8-bit ones: the decoders scale deep samples
// to 16 bits each their own way.
std::vector<unsigned> as_8_bits(const Samples& s) {
    std::vector<unsigned> bytes;
    for (unsigned v : s.values) bytes.push_back(s.two_byte ? v >> 8 : v);
    return bytes;
}

TEST_F(HeifInput, FilesOtherProgramsWriteReadAsTheirDecodersShowThem) {
    const std::string samples = std::string(SOURCE_DIR) + "/samples/";
    ASSERT_EQ(shell("convert '" + samples + "coffee.jpg' -resize 451x333! colour.png && convert colour.png "
                    "colour.ppm"),
              0);
    struct Variant {
        const char* name;
        std::string command;  // writes the file named by `file`
        const char* file;
        std::string reference;  // writes reference.png from it
    };
    const std::string heif_convert = "heif-convert v.heic reference.png";
    const std::string avif_convert = "heif-convert v.avif reference.png";
    const std::vector<Variant> variants = {
        {"HEIC lossy (heif-enc)", "heif-enc -q 90 colour.png -o v.heic", "v.heic", heif_convert},
        {"HEIC lossless (heif-enc)", "heif-enc -L colour.png -o v.heic", "v.heic", heif_convert},
        {"HEIC (ImageMagick)", "convert colour.png -quality 80 v.heic", "v.heic", heif_convert},
        {"AVIF lossy (heif-enc)", "heif-enc -A -q 80 colour.png -o v.avif", "v.avif", avif_convert},
        {"AVIF 8-bit lossy (avifenc)", "avifenc colour.png v.avif", "v.avif", avif_convert},
        {"AVIF 10-bit (avifenc)", "avifenc -d 10 colour.png v.avif", "v.avif", avif_convert},
        {"AVIF 12-bit (avifenc)", "avifenc -d 12 colour.png v.avif", "v.avif", avif_convert},
        {"AVIF turned a quarter (avifenc)", "avifenc --irot 1 colour.png v.avif", "v.avif", avif_convert},
        {"AVIF mirrored (avifenc)", "avifenc --imir 0 colour.png v.avif", "v.avif", avif_convert},
        {"AVIF (ImageMagick)", "convert colour.png v.avif", "v.avif", avif_convert},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        if (shell(v.command + " > /dev/null") != 0) continue;
        const Samples ours = decode(path(v.file));
        ASSERT_EQ(shell(v.reference + " > /dev/null"), 0);
        const Samples theirs = decode(path("reference.png"));
        EXPECT_EQ(ours.width, theirs.width);
        EXPECT_EQ(ours.height, theirs.height);
        EXPECT_TRUE(as_8_bits(ours) == as_8_bits(theirs)) << "differs from its decoder";
    }

    // Lossless AVIF holds its source's RGB exactly.
    ASSERT_EQ(shell("avifenc --lossless colour.png v.avif > /dev/null"), 0);
    EXPECT_TRUE(decode(path("v.avif")) == decode(path("colour.ppm")));
}

TEST_F(HeifInput, DamagedAndHostileFilesAreRefusedWithOneLine) {
    ASSERT_EQ(shell("convert -size 64x48 gradient:red-blue g.png && heif-enc -q 50 g.png -o small.heic > /dev/null "
                    "&& avifenc g.png small.avif > /dev/null"),
              0);
    const std::string heic = read_file(path("small.heic")), avif = read_file(path("small.avif"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"only the file type box", heic.substr(0, 32)},
        {"no image data", heic.substr(0, heic.size() / 3)},
        {"AVIF cut short", avif.substr(0, avif.size() / 2)},
        {"AVIF with its coded data overwritten",
         avif.substr(0, avif.size() - 200) + std::string(200, '\x77')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_refused_with_one_line(c.bytes);
    }
}

}  // namespace
