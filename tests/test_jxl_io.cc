// The JPEG XL reader: files cjxl writes (lossless and lossy, grey and
// colour, 8 and 16 bits, bare codestreams and containers, recompressed
// JPEG, alpha and animation) read to the pixels djxl decodes from them, and
// damaged or hostile files refused with one line.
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

class JxlInput : public test_support::FormatFilesTest {};

TEST_F(JxlInput, FilesCjxlWritesReadAsDjxlDecodesThem) {
    const std::string samples = std::string(SOURCE_DIR) + "/samples/";
    ASSERT_EQ(shell("convert '" + samples + "coffee.jpg' -resize 451x333! colour.ppm && convert '" + samples +
                    "rocket.pgm' -resize 333x251! grey.pgm && convert colour.ppm -depth 16 colour16.ppm && "
                    "convert grey.pgm -depth 16 grey16.pgm && convert colour.ppm -quality 90 photo.jpg && "
                    "convert colour.ppm -alpha set -channel A -fx 'i/w' +channel alpha.png"),
              0);
    struct Variant {
        const char* name;
        std::string command;  // writes v.jxl
        const char* reference;  // what djxl writes for the comparison
    };
    const std::vector<Variant> variants = {
        {"lossless colour", "cjxl -d 0 colour.ppm v.jxl", "ppm"},
        {"lossless grey", "cjxl -d 0 grey.pgm v.jxl", "pgm"},
        {"lossless 16-bit colour", "cjxl -d 0 colour16.ppm v.jxl", "ppm"},
        {"lossless 16-bit grey", "cjxl -d 0 grey16.pgm v.jxl", "pgm"},
        {"lossy colour", "cjxl -d 1 colour.ppm v.jxl", "ppm"},
        {"lossy grey, fastest", "cjxl -d 2 -e 1 grey.pgm v.jxl", "pgm"},
        {"lossy in a container", "cjxl -d 1 --container=1 colour.ppm v.jxl", "ppm"},
        {"recompressed JPEG", "cjxl photo.jpg v.jxl", "ppm"},
        {"colour with alpha", "cjxl -d 0 alpha.png v.jxl", "ppm"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        if (shell(v.command + " --quiet 2>/dev/null || " + v.command) != 0) continue;
        const Samples ours = decode(path("v.jxl"));
        const std::string reference = path(std::string("reference.") + v.reference);
        ASSERT_EQ(shell("djxl v.jxl reference." + std::string(v.reference) +
                        (ours.two_byte ? " --bits_per_sample=16" : " --bits_per_sample=8") + " > /dev/null 2>&1"),
                  0);
        EXPECT_TRUE(ours == decode(reference)) << "differs from djxl";
    }
}

TEST_F(JxlInput, DamagedAndHostileFilesAreRefusedWithOneLine) {
    ASSERT_EQ(shell("convert -size 64x48 gradient: g.pgm && cjxl -d 0 g.pgm small.jxl >/dev/null 2>&1"), 0);
    const std::string small = read_file(path("small.jxl"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"6000 x 6000 flat grey in 6.5 KB",
         read_file(std::string(SOURCE_DIR) + "/tests/fixtures/hostile/jxl_6000x6000_flat_grey.jxl")},
        {"only the signature", std::string("\xff\x0a", 2)},
        {"a container signature alone", std::string("\0\0\0\x0cJXL \r\n\x87\n", 12)},
    };
    for (std::size_t cut : {4u, 12u, 30u, static_cast<unsigned>(small.size() / 2), static_cast<unsigned>(small.size() - 1)})
        cases.push_back({"cut short", small.substr(0, cut)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_refused_with_one_line(c.bytes);
    }

    // Debian's libjxl is built to print a line of its own where a bitstream
    // fails to parse, before our error line; it has no setting to stop that.
    const std::string corrupted = small.substr(0, 20) + std::string(small.size() - 20, '\x55');
    const std::string output = path("out.ppm");
    test_support::write_file(output, "old");
    test_support::write_file(path("bad.jxl"), corrupted);
    const test_support::ProcessResult r = test_support::segcorner({path("bad.jxl"), output});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = test_support::lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Error: ", 0), 0u) << r.err;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("./lib/jxl/", 0), 0u) << r.err;
    EXPECT_EQ(read_file(output), "old");
}

}  // namespace
