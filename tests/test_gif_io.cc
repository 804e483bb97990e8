// The GIF reader: files other programs write read to the pixels the
// reference decoder and ImageMagick give (the first frame on its screen),
// the screen around a partial frame, and damaged or hostile files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/io/image_io.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"
#include "tests/support/format_files.h"
#include "tests/support/gif_file.h"
#include "tests/support/process.h"

using test_support::gif_file;
using test_support::gif_frame;
using test_support::read_file;

namespace {

// The colour rows a reader gives, as packed bytes with the size in front.
std::string colour_rows(std::istream& in) {
    Lumo::Image<unsigned char> grey;
    Lumo::Image<Lumo::Rgb<unsigned char>> colour;
    Lumo::img_load(grey, colour, in);
    std::string rows = std::to_string(colour.size().x) + "x" + std::to_string(colour.size().y) + ":";
    for (int y = 0; y < colour.size().y; ++y)
        for (int x = 0; x < colour.size().x; ++x) {
            const Lumo::Rgb<unsigned char> p = colour[y][x];
            rows += {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue)};
        }
    return rows;
}

std::string colour_rows_of_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return colour_rows(in);
}

std::string colour_rows_of_bytes(const std::string& bytes) {
    std::istringstream in(bytes);
    return colour_rows(in);
}

class GifInput : public test_support::FormatFilesTest {
protected:
    // giflib's own gif2rgb, which draws every frame on one screen (so only
    // for stills), and ImageMagick's first frame of the coalesced animation
    // where it agrees (it paints the screen around a frame with a local
    // palette white, and gif2rgb refuses a frame that passes the screen's edge).
    void check_against_references(const std::string& file, bool still, bool imagemagick = true) {
        const std::string ours = colour_rows_of_file(file);
        if (imagemagick) {
            ASSERT_EQ(shell("convert '" + file + "' -coalesce -alpha off ppm:coalesced-%d.ppm"), 0);
            EXPECT_TRUE(ours == colour_rows_of_file(path("coalesced-0.ppm"))) << "differs from ImageMagick";
        }
        if (!still) return;
        ASSERT_EQ(shell("gif2rgb -1 -o reference.rgb '" + file + "'"), 0);
        const std::string rgb = read_file(path("reference.rgb"));
        EXPECT_TRUE(ours.substr(ours.find(':') + 1) == rgb) << "differs from gif2rgb";
    }
};

TEST_F(GifInput, FilesOtherProgramsWriteReadAsTheReferenceDecoderShowsThem) {
    const std::string samples = std::string(SOURCE_DIR) + "/samples/";
    ASSERT_EQ(shell("convert '" + samples + "coffee.jpg' -resize 451x333! photo.ppm"), 0);
    const std::string pil = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('photo.ppm'); ";
    struct Variant {
        const char* name;
        std::string command;  // writes v.gif
        bool still;
    };
    const std::vector<Variant> variants = {
        {"dithered palette (ImageMagick)", "convert photo.ppm v.gif", true},
        {"interlaced (ImageMagick)", "convert photo.ppm -interlace GIF v.gif", true},
        {"grey (ImageMagick)", "convert photo.ppm -colorspace gray v.gif", true},
        {"2 colours (ImageMagick)", "convert photo.ppm -colors 2 v.gif", true},
        {"1 x 1000 (ImageMagick)", "convert photo.ppm -resize 1x1000! v.gif", true},
        {"a partial frame on a larger screen (ImageMagick)", "convert -size 37x23 xc:red -page 60x40+5+7 v.gif",
         true},
        {"animation: its first frame (ImageMagick)",
         "convert -delay 10 photo.ppm \\( photo.ppm -negate \\) -loop 0 v.gif", false},
        {"interlaced (PIL)", pil + "im.save('v.gif', interlace=True)\"", true},
        {"not interlaced (PIL)", pil + "im.save('v.gif', interlace=False)\"", true},
        {"bilevel (PIL)", pil + "im.convert('1').save('v.gif')\"", true},
        {"7 x 3 (PIL)", pil + "im.resize((7, 3)).save('v.gif')\"", true},
        {"optimised animation (gifsicle)",
         "convert -delay 10 photo.ppm \\( photo.ppm -negate \\) a.gif && gifsicle -O3 a.gif -o v.gif", false},
        {"a cropped frame (gifsicle)", "convert photo.ppm a.gif && gifsicle --crop 10,10+100x50 a.gif -o v.gif",
         true},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        if (shell(v.command) != 0) continue;
        check_against_references(path("v.gif"), v.still);
    }
}

// A small palette: index 0 dark, 1 orange, 2 green (the background), 3 grey.
const std::string four_colours = std::string("\x0a\x14\x1e\xc8\x64\x32\x00\xff\x00\x07\x07\x07", 12);

gif_file partial_frame(bool interlaced) {
    gif_file g;
    g.width = 20;
    g.height = 10;
    g.global_palette = four_colours;
    g.background = 2;
    gif_frame f;
    f.left = 5;
    f.top = 3;
    f.width = 8;
    f.height = 5;
    f.interlaced = interlaced;
    std::vector<unsigned char> rows(40);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i % 3 == 0 ? 1 : 3);
    if (interlaced) {
        std::vector<unsigned char> stored;
        for (int row : {0, 4, 2, 1, 3})
            for (int x = 0; x < 8; ++x) stored.push_back(rows[static_cast<std::size_t>(row * 8 + x)]);
        f.indices = stored;
    } else {
        f.indices = rows;
    }
    g.frames.push_back(f);
    return g;
}

TEST_F(GifInput, BuiltFilesReadAsTheReferenceDecoderShowsThem) {
    gif_file past_the_edge = partial_frame(false);
    past_the_edge.frames[0].left = 15;  // 3 of its 8 columns lie off the screen
    gif_file transparent = partial_frame(false);
    transparent.frames[0].transparent_index = 1;
    gif_file local_palette = partial_frame(true);
    local_palette.frames[0].local_palette = std::string("\xff\xff\xff\x00\x00\x00\x11\x22\x33\x44\x55\x66", 12);
    struct Built {
        const char* name;
        gif_file file;
        bool gif2rgb, imagemagick;
    };
    for (const Built& built : {Built{"partial frame", partial_frame(false), true, true},
                               Built{"interlaced partial frame", partial_frame(true), true, true},
                               Built{"frame past the right edge", past_the_edge, false, true},
                               Built{"transparent index shows its colour", transparent, true, true},
                               Built{"local palette", local_palette, true, false}}) {
        SCOPED_TRACE(built.name);
        test_support::write_file(path("built.gif"), built.file.bytes());
        check_against_references(path("built.gif"), built.gif2rgb, built.imagemagick);
    }
}

TEST_F(GifInput, ScreenAroundTheFrameAndIndicesPastThePalette) {
    // Background green around the frame, the frame's colours inside it.
    const std::string rows = colour_rows_of_bytes(partial_frame(false).bytes());
    ASSERT_EQ(rows.substr(0, rows.find(':')), "20x10");
    const auto pixel = [&rows](int x, int y) { return rows.substr(rows.find(':') + 1 + 3 * (y * 20 + x), 3); };
    EXPECT_EQ(pixel(0, 0), std::string("\x00\xff\x00", 3));
    EXPECT_EQ(pixel(5, 3), std::string("\xc8\x64\x32", 3));
    EXPECT_EQ(pixel(6, 3), std::string("\x07\x07\x07", 3));
    EXPECT_EQ(pixel(13, 3), std::string("\x00\xff\x00", 3));

    // A screen of no size is the frame's extent; an index past a 2-colour
    // palette is black.
    gif_file bare;
    bare.global_palette = std::string("\x10\x20\x30\x40\x50\x60", 6);
    gif_frame f;
    f.left = 1;
    f.width = 2;
    f.height = 1;
    f.indices = {1, 3};
    bare.frames.push_back(f);
    EXPECT_EQ(colour_rows_of_bytes(bare.bytes()), std::string("3x1:\x10\x20\x30\x40\x50\x60\0\0\0", 13));
}

// Damaged and hostile files: one error line, from a file and from a pipe,
// and an existing output left alone.
TEST_F(GifInput, DamagedAndHostileFilesAreRefusedWithOneLine) {
    const std::string whole = partial_frame(false).bytes();
    gif_file huge_screen = partial_frame(false);
    huge_screen.width = huge_screen.height = 65535;
    gif_file huge_frame = partial_frame(false);
    huge_frame.frames[0].width = huge_frame.frames[0].height = 65535;
    gif_file no_pixels = partial_frame(false);
    no_pixels.frames[0].width = 0;
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"no image", whole.substr(0, 13 + 12) + ";"},
        {"screen of 65535 x 65535 in a few bytes", huge_screen.bytes()},
        {"frame of 65535 x 65535 in a few bytes", huge_frame.bytes()},
        {"frame of no pixels", no_pixels.bytes()},
        {"only the signature", "GIF89a"},
        {"not a GIF", "GIF?? a picture"},
    };
    for (std::size_t cut : {10, 13, 20, 25, 30, 40})
        cases.push_back({"cut short", whole.substr(0, cut)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_refused_with_one_line(c.bytes);
    }
}

}  // namespace
