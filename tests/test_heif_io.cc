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
#include "tests/support/process.h"
#include "tests/support/reader_samples.h"

using test_support::decode;
using test_support::read_file;
using test_support::run_process;
using test_support::Samples;

namespace {

class HeifInput : public test_support::ScratchDirTest {
protected:
    int shell(const std::string& command) {
        const test_support::ProcessResult r = run_process({"/bin/sh", "-c", command}, "", dir);
        if (r.status != 0) ADD_FAILURE() << command << ": " << r.err;
        return r.status;
    }
};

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
    const std::string output = path("out.ppm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_file(path("bad.heic"), c.bytes);
        test_support::write_file(output, "old");
        for (bool from_pipe : {false, true}) {
            const test_support::ProcessResult r = from_pipe ? test_support::segcorner({"-", output}, c.bytes)
                                                            : test_support::segcorner({path("bad.heic"), output});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
            EXPECT_EQ(test_support::lines_of(r.err).size(), 1u) << r.err;
            EXPECT_EQ(read_file(output), "old");
        }
    }
}

}  // namespace
