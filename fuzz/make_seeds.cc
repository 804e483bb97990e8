// Writes the seed corpora of the fuzz targets: small images in every layout
// the readers take, made by our own writers and by libjpeg and libtiff
// directly for the variants our writers do not produce, and pixel blocks for
// the detector and writer targets.
//   fuzz_make_seeds fuzz/corpus
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/image.h"
#include "lumo/io/image_save.h"
#include "lumo/rgb.h"
#include "tests/support/bmp_file.h"
#include "tests/support/gif_file.h"
#include "tests/support/libjpeg_file.h"
#include "tests/support/png_file.h"
#include "tests/support/tiff_file.h"

using namespace Lumo;

namespace {

// Every seed goes under this directory. main sets it from the command line before the first seed
// function runs, and write_seed reads it from here, so a call made earlier would build its path
// from an empty root.
std::string root;

// Creates the target's directory on demand and replaces a seed of the same name. A failure ends
// the whole program, leaving the seeds written up to then on disk.
void write_seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::string dir = root + "/" + target;
    // The result is ignored because the directory already exists from a target's second seed on.
    // If it really cannot be made, opening the file below fails instead. mkdir makes one level
    // only, so root has to exist already.
    mkdir(dir.c_str(), 0755);
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
    // A failed open also lands here, as output to an unopened stream leaves it in the failed
    // state.
    if (!out) {
        std::cerr << "cannot write " << dir << "/" << name << "\n";
        std::exit(1);
    }
}

// A picture with edges and corners: a bright rectangle and a dark diagonal
// band on a mid grey, so that every detector finds something.
unsigned char pattern(int x, int y) {
    // The rectangle is tested first, so it covers the band where they cross: (5, 6) has x + y = 11
    // but is still 220.
    if (x >= 3 && x < 9 && y >= 2 && y < 7) return 220;
    // The band is two pixels wide along a row and comes back every 11: x + y of 0, 1, 11, 12 and
    // so on are dark, the top left pixel among them.
    if ((x + y) % 11 < 2) return 15;
    // The ground is a shallow ramp from 100 to 129 rather than one flat grey; (1, 3) gives 100 +
    // 16 = 116.
    return static_cast<unsigned char>(100 + (x * 7 + y * 3) % 30);
}

Image<unsigned char> grey_image(int w, int h) {
    Image<unsigned char> image(ImageRef(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image[y][x] = pattern(x, y);
    return image;
}

// Only red carries the pattern. Green rises by 20 a column and blue falls by 20 a row, so a reader
// that swaps channels or axes gives a different picture. Green wraps from column 13 on, where 260
// becomes 4.
Image<Rgb<unsigned char>> colour_image(int w, int h) {
    Image<Rgb<unsigned char>> image(ImageRef(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image[y][x] = Rgb<unsigned char>(pattern(x, y), static_cast<unsigned char>(x * 20),
                                             static_cast<unsigned char>(255 - y * 20));
    return image;
}

// Encodes to memory with the library's own writer; the type argument picks the format, as there is
// no file name to take it from.
template <class T>
std::string saved(const BasicImage<T>& image, ImageType::ImageType type) {
    std::ostringstream out;
    img_save(image, out, type);
    return out.str();
}

// The library's writer supplies two plain files; the others are spelled out byte by byte to reach
// text forms, bit packing, 16-bit samples and unusual maximum values.
void pnm_seeds() {
    write_seed("load_pnm", "p5_8bit.pgm", saved(grey_image(11, 9), ImageType::PNM));
    write_seed("load_pnm", "p6_8bit.ppm", saved(colour_image(7, 5), ImageType::PNM));
    write_seed("load_pnm", "p1.pbm", "P1\n# a comment\n5 3\n1 0 1 0 1\n0 1 0 1 0\n1 1 0 0 1\n");
    write_seed("load_pnm", "p2.pgm", "P2 4 2 15\n0 3 7 15\n15 7 3 0\n");
    write_seed("load_pnm", "p2_16bit.pgm", "P2\n3 2\n#c\n1023\n0 512 1023\n1 2 3\n");
    write_seed("load_pnm", "p3.ppm", "P3 2 2 255 255 0 0 0 255 0 0 0 255 9 9 9\n");
    write_seed("load_pnm", "p4.pbm", std::string("P4\n8 2\n\x55\xAA", 9));
    std::string p5_16 = "P5\n3 2\n65535\n";
    // A maximum above 255 means two bytes a sample, high byte first: i = 5 gives 200 and 5, the
    // sample 51205.
    for (int i = 0; i < 6; ++i) p5_16 += std::string{static_cast<char>(i * 40), static_cast<char>(i)};
    write_seed("load_pnm", "p5_16bit.pgm", p5_16);
    // A maximum of 300 is just past one byte, so two pixels of three samples need 12 bytes. The
    // samples from the second on exceed the stated maximum: bytes 42 and 63 make 10815.
    std::string p6_16 = "P6 2 1 300\n";
    for (int i = 0; i < 12; ++i) p6_16 += static_cast<char>(i * 21);
    write_seed("load_pnm", "p6_16bit.ppm", p6_16);
    // Digits run together, and a comment cuts the second row after its first pixel.
    write_seed("load_pnm", "p1_no_separators.pbm", "P1\n5 2\n10101\n0# c\n1010\n");
    // Ten pixels take two bytes a row, so the low six bits of each second byte are padding.
    write_seed("load_pnm", "p4_padded.pbm", std::string("P4\n10 2\n\x55\x40\xAA\x80", 13));
    // The length is passed because the first pixel is a zero byte, at which a plain C string would
    // end.
    write_seed("load_pnm", "p5_maxval15.pgm", std::string("P5 4 2 15\n\x00\x05\x0a\x0f\x0f\x0a\x05\x00", 18));
    // PAM, one of each tuple type.
    const struct {
        const char* name;
        int depth, maxval;
        const char* tuple;
    } pams[] = {
        {"p7_grey.pam", 1, 255, "GRAYSCALE"},  {"p7_grey_alpha.pam", 2, 255, "GRAYSCALE_ALPHA"},
        {"p7_rgb.pam", 3, 255, "RGB"},         {"p7_rgb_alpha.pam", 4, 255, "RGB_ALPHA"},
        {"p7_bw.pam", 1, 1, "BLACKANDWHITE"},  {"p7_bw_alpha.pam", 2, 1, "BLACKANDWHITE_ALPHA"},
        {"p7_rgb_16bit.pam", 3, 65535, "RGB"}, {"p7_grey_1023.pam", 1, 1023, "GRAYSCALE"},
    };
    for (const auto& pam : pams) {
        const int width = 4, height = 3, bytes = pam.maxval > 255 ? 2 : 1;
        std::string file = "P7\n# a comment\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                           "\nDEPTH " + std::to_string(pam.depth) + "\nMAXVAL " + std::to_string(pam.maxval) +
                           "\nTUPLTYPE " + pam.tuple + "\nENDHDR\n";
        // i counts samples, not pixels, and also serves as the pattern's position. The pattern's y
        // therefore runs past the image height when depth is above 1: with depth 4 there are 48
        // samples and y reaches 11.
        for (int i = 0; i < width * height * pam.depth; ++i) {
            // The remainder keeps a sample within 0 to maxval. The first pattern value, 15, gives
            // 555: that is 43 for a maximum of 255, 1 for a maximum of 1, and stays 555 (bytes 2
            // and 43) for 1023.
            const unsigned v = static_cast<unsigned>(pattern(i % width, i / width) * 37) % (pam.maxval + 1u);
            if (bytes == 2) file += static_cast<char>(v >> 8);
            file += static_cast<char>(v & 0xFF);
        }
        write_seed("load_pnm", pam.name, file);
    }
}

// A BMP with a given information header size, palette and row order.
std::string bmp_file(int width, int height, int bits, unsigned info_size, int palette_entries, bool top_down) {
    // BMP rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and become
    // 12. The division by 8 is exact for the 8 and 24 bits used here, but would drop a part byte
    // at smaller depths.
    const int stride = (width * bits / 8 + 3) / 4 * 4;
    test_support::bmp_file f;
    f.info_size = info_size;
    f.width = width;
    // A negative height is how BMP marks rows stored from the top down. The pixel bytes below are
    // made the same way for both orders, so the flag turns the picture over.
    f.height = top_down ? -height : height;
    f.bits = static_cast<unsigned>(bits);
    // In the header, 0 stands for the full palette of 256 entries.
    f.colours_used = static_cast<std::uint32_t>(palette_entries == 256 ? 0 : palette_entries);
    f.palette = test_support::bmp_palette(palette_entries, [](int i) {
        return test_support::bgr{static_cast<unsigned char>(i * 37), static_cast<unsigned char>(i * 11),
                                 static_cast<unsigned char>(255 - i * 5)};
    });
    // Padding bytes are filled like pixels, not with zeros. Palette indices are reduced to the
    // palette's size: with 16 entries and width 6, byte 7 of row 2 is 19 % 16 = 3.
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < stride; ++b)
            f.pixels += static_cast<char>(bits == 8 ? (y * width + b) % (palette_entries ? palette_entries : 256)
                                                    : pattern(b / 3, y) + b);
    return f.bytes();
}

void bmp_seeds() {
    write_seed("load_bmp", "grey_8bit.bmp", saved(grey_image(9, 7), ImageType::BMP));
    write_seed("load_bmp", "colour_24bit.bmp", saved(colour_image(5, 4), ImageType::BMP));
    write_seed("load_bmp", "palette_16.bmp", bmp_file(6, 3, 8, 40, 16, false));
    write_seed("load_bmp", "top_down_v5.bmp", bmp_file(3, 2, 24, 124, 0, true));
    write_seed("load_bmp", "v4_palette.bmp", bmp_file(2, 2, 8, 108, 4, true));

    // Every further depth and encoding, each a few pixels.
    const auto file = [](unsigned bits, std::uint32_t compression, int width, int height, int palette_entries,
                         const std::string& pixels) {
        // Fields not set here keep the helper's defaults. The struct is returned rather than its
        // bytes, so that callers can still change masks, header size or palette before calling
        // bytes().
        test_support::bmp_file f;
        f.bits = bits;
        f.compression = compression;
        f.width = width;
        f.height = height;
        if (palette_entries > 0) {
            f.colours_used = static_cast<std::uint32_t>(palette_entries);
            f.palette = test_support::bmp_palette(palette_entries, [](int i) {
                return test_support::bgr{static_cast<unsigned char>(i * 37), static_cast<unsigned char>(i * 11),
                                         static_cast<unsigned char>(255 - i * 5)};
            });
        }
        f.pixels = pixels;
        return f;
    };
    // The literals from here on contain zero bytes, hence the explicit lengths. Nine pixels of one
    // bit need two bytes, padded to four, so two rows make 8.
    write_seed("load_bmp", "palette_1bit.bmp", file(1, 0, 9, 2, 2, std::string("\xA5\x80\0\0\x3C\x00\0\0", 8)).bytes());
    write_seed("load_bmp", "palette_4bit.bmp", file(4, 0, 3, 2, 16, std::string("\x12\x30\0\0\xFE\xD0\0\0", 8)).bytes());
    // Run-length data is a stream of codes, so its length is not the row size times the height: 18
    // bytes here, where three plain padded rows would take 24.
    write_seed("load_bmp", "rle8.bmp",
               file(8, 1, 5, 3, 6, std::string("\x02\x01\x00\x03\x02\x03\x04\x00\x00\x00\x00\x02\x01\x01\x02\x05\x00\x01", 18))
                   .bytes());
    write_seed("load_bmp", "rle4.bmp",
               file(4, 2, 5, 2, 8, std::string("\x05\x12\x00\x00\x00\x05\x34\x56\x70\x00\x00\x01", 12)).bytes());
    // Eight pixels at each depth, shared by several files below. They fit as 4 x 2 or 2 x 4 with
    // no row padding, since each row length is already a multiple of four.
    std::string sixteen, thirty_two;
    for (int i = 0; i < 8; ++i) {
        // The largest value, 7 * 8191 = 57337, still fits 16 bits. It is stored low byte first, so
        // 8191 becomes FF 1F.
        const unsigned v = static_cast<unsigned>(i * 8191);
        sixteen += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
        thirty_two += {static_cast<char>(i * 30), static_cast<char>(i * 20), static_cast<char>(250 - i * 9),
                       static_cast<char>(i * 31)};
    }
    write_seed("load_bmp", "rgb555.bmp", file(16, 0, 4, 2, 0, sixteen).bytes());
    // The same bytes as rgb555.bmp, split by the masks set next: 0x1FFF reads as red 3, green 63
    // and blue 31. Compression 3 tells the reader to use masks, and the height of -2 stores the
    // rows from the top.
    test_support::bmp_file rgb565 = file(16, 3, 4, -2, 0, sixteen);
    rgb565.masks = {0xF800, 0x07E0, 0x001F};
    write_seed("load_bmp", "rgb565_top_down.bmp", rgb565.bytes());
    write_seed("load_bmp", "xrgb32.bmp", file(32, 0, 4, 2, 0, thirty_two).bytes());
    // Here the fourth byte of each pixel is alpha, through the fourth mask; xrgb32.bmp holds the
    // same bytes without masks.
    test_support::bmp_file argb = file(32, 3, 2, 4, 0, thirty_two);
    argb.info_size = 124;
    argb.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    write_seed("load_bmp", "argb32_v5.bmp", argb.bytes());
    // No palette is asked of the lambda, because the 12-byte header goes with entries of three
    // bytes, not four. The palette is set separately below.
    test_support::bmp_file os2 = file(8, 0, 3, 2, 0, std::string("\x00\x01\x02\0\x03\x04\x05\0", 8));
    os2.info_size = 12;
    os2.palette = test_support::bmp_grey_palette(256, 3);
    write_seed("load_bmp", "os2_palette.bmp", os2.bytes());
}

void png_seeds() {
    write_seed("load_png", "grey.png", saved(grey_image(11, 9), ImageType::PNG));
    write_seed("load_png", "colour.png", saved(colour_image(7, 5), ImageType::PNG));
    struct variant {
        const char* name;
        int colour_type, bit_depth;
        bool interlaced;
    };
    // The colour types are PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB
    // with alpha.
    const variant variants[] = {
        {"grey_1bit.png", 0, 1, false},       {"grey_16bit_interlaced.png", 0, 16, true},
        {"palette_4bit.png", 3, 4, false},    {"palette_2bit_interlaced.png", 3, 2, true},
        {"grey_alpha.png", 4, 8, false},      {"rgb_16bit.png", 2, 16, false},
        {"rgba_interlaced.png", 6, 8, true},  {"rgba_16bit.png", 6, 16, false},
    };
    for (const variant& v : variants) {
        // A new file for each variant, so that the palette and transparency of one do not carry
        // over to the next.
        test_support::png_file f;
        f.width = 10;
        f.height = 9;
        f.colour_type = v.colour_type;
        f.bit_depth = v.bit_depth;
        f.interlaced = v.interlaced;
        // s is the channel, and its offset of 40 keeps the channels of a pixel apart.
        f.sample = [](std::uint32_t x, std::uint32_t y, unsigned s) { return pattern(int(x), int(y)) + s * 40; };
        // Palette samples are indices, so the pattern's values are replaced by ones that stay
        // below the number of entries: 16 for four bits, 4 for two.
        if (v.colour_type == 3) {
            const int entries = 1 << v.bit_depth;
            for (int i = 0; i < entries; ++i)
                f.palette += {static_cast<char>(i * 37), static_cast<char>(i * 11), static_cast<char>(255 - i * 5)};
            // Two alpha bytes cover the first two entries only; PNG treats the entries after them
            // as opaque.
            f.transparency = std::string(2, '\x80');
            // entries is captured by value because it goes out of scope before bytes() is called
            // below.
            f.sample = [entries](std::uint32_t x, std::uint32_t y, unsigned) { return (x + 3 * y) % unsigned(entries); };
        }
        write_seed("load_png", v.name, f.bytes());
    }
}

void webp_seeds() {
    write_seed("load_webp", "grey_lossless.webp", saved(grey_image(11, 9), ImageType::WEBP));
    write_seed("load_webp", "colour_lossless.webp", saved(colour_image(7, 5), ImageType::WEBP));
    // Lossy, and with alpha (an extended file with an alpha chunk), by libwebp's encoder.
    const Image<Rgb<unsigned char>> colour = colour_image(16, 12);
    std::vector<unsigned char> rgba;
    // Alpha climbs by 9 a pixel and wraps, from 252 at pixel 28 to 5 at pixel 29, so it varies
    // along each row.
    for (int i = 0; i < colour.totalsize(); ++i)
        rgba.insert(rgba.end(), {colour.data()[i].red, colour.data()[i].green, colour.data()[i].blue,
                                 static_cast<unsigned char>(i * 9)});
    // Takes over the encoder's buffer: the bytes are copied into a string and written, then the
    // buffer is freed. The pointer must not be used after the call.
    const auto write_encoded = [](const char* name, std::size_t size, std::uint8_t* data) {
        write_seed("load_webp", name, std::string(reinterpret_cast<const char*>(data), size));
        WebPFree(data);
    };
    std::uint8_t* out = nullptr;
    // The encoder fills out while returning the size, so the two steps stay separate statements;
    // inside one call the order of evaluating arguments is not fixed. The stride of 48 is 16
    // pixels of three bytes, and the cast relies on pixels and rows being packed without gaps.
    std::size_t size = WebPEncodeRGB(reinterpret_cast<const std::uint8_t*>(colour.data()), 16, 12, 48, 60, &out);
    write_encoded("lossy.webp", size, out);
    // Four bytes a pixel make the stride 64. out can be reused, as the previous buffer has been
    // freed by now.
    size = WebPEncodeRGBA(rgba.data(), 16, 12, 64, 60, &out);
    write_encoded("lossy_alpha.webp", size, out);
    size = WebPEncodeLosslessRGBA(rgba.data(), 16, 12, 64, &out);
    write_encoded("lossless_alpha.webp", size, out);
}

// libjpeg's writer with the variations our own writer does not use.
struct jpeg_variant {
    const char* name;
    // Samples per pixel in the rows handed to libjpeg; it has to agree with space.
    int components;
    J_COLOR_SPACE space;
    // Called after the quality is set, so a variant can override what was chosen before it.
    std::function<void(jpeg_compress_struct&)> adjust;
};

std::string libjpeg_file(const jpeg_variant& v, int width, int height) {
    return test_support::libjpeg_file(
        width, height, v.components, v.space,
        [&v](jpeg_compress_struct& c) {
            jpeg_set_quality(&c, 50, TRUE);
            v.adjust(c);
        },
        [&](int y, unsigned char* row) {
            // x counts samples, so adding it makes the channels of a pixel differ: pixel 1 of an
            // RGB row gets its pattern value plus 3, 4 and 5. Sums above 255 wrap.
            for (int x = 0; x < width * v.components; ++x)
                row[x] = static_cast<unsigned char>(pattern(x / v.components, y) + x);
        });
}

void jpeg_seeds() {
    write_seed("load_jpeg", "grey.jpg", saved(grey_image(12, 10), ImageType::JPEG));
    write_seed("load_jpeg", "colour.jpg", saved(colour_image(10, 9), ImageType::JPEG));
    const std::vector<jpeg_variant> variants = {
        {"progressive_colour.jpg", 3, JCS_RGB, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); }},
        {"progressive_grey.jpg", 1, JCS_GRAYSCALE, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); }},
        {"restart_444.jpg", 3, JCS_RGB,
         [](jpeg_compress_struct& c) {
             // A restart after every row of blocks shows only if there is more than one such row.
             // With the sampling factors of 1 set next, block rows are 8 pixels high and the 11
             // image rows make two; at the default 2 x 2 colour sampling they would be 16 high and
             // make one.
             c.restart_in_rows = 1;
             for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
         }},
        {"arithmetic.jpg", 3, JCS_RGB, [](jpeg_compress_struct& c) { c.arith_code = TRUE; }},
        {"cmyk.jpg", 4, JCS_CMYK, [](jpeg_compress_struct&) {}},
        {"cmyk_no_adobe.jpg", 4, JCS_CMYK, [](jpeg_compress_struct& c) { c.write_Adobe_marker = FALSE; }},
        {"ycck.jpg", 4, JCS_CMYK, [](jpeg_compress_struct& c) { jpeg_set_colorspace(&c, JCS_YCCK); }},
        {"progressive_arithmetic.jpg", 1, JCS_GRAYSCALE,
         [](jpeg_compress_struct& c) {
             jpeg_simple_progression(&c);
             c.arith_code = TRUE;
         }},
        {"optimized_411.jpg", 3, JCS_RGB,
         [](jpeg_compress_struct& c) {
             c.optimize_coding = TRUE;
             // Four luma blocks across to one of each colour gives 4:1:1, in units 32 pixels wide,
             // so the 19-pixel image fills only part of one.
             c.comp_info[0].h_samp_factor = 4;
             c.comp_info[0].v_samp_factor = 1;
         }},
    };
    // Neither 19 nor 11 is a multiple of 8, so the blocks at the right and bottom edges are partly
    // filled.
    for (const jpeg_variant& v : variants) write_seed("load_jpeg", v.name, libjpeg_file(v, 19, 11));
}

// A small TIFF written by libtiff with the given layout.
struct tiff_variant {
    // The variants are initialised by position, so the order of these fields must match the table
    // in tiff_seeds.
    const char* name;
    int samples;
    int bits;
    int photometric;
    int compression;
    int planar;
    int tile;  // tile edge in pixels, 0 for strips
    // Sets the tags a layout needs beyond the common ones; empty where there are none.
    std::function<void(::TIFF*)> extra;
    // Last and with a default, so that most rows of the table can leave it out.
    bool big_endian = false;
};

std::string libtiff_file(const tiff_variant& v, int width, int height) {
    test_support::libtiff_layout l;
    l.width = static_cast<std::uint32_t>(width);
    l.height = static_cast<std::uint32_t>(height);
    l.samples = v.samples;
    l.bits = v.bits;
    l.photometric = v.photometric;
    l.compression = v.compression;
    l.planar = v.planar;
    l.tile = static_cast<std::uint32_t>(v.tile);
    l.big_endian = v.big_endian;
    l.extra = v.extra;
    // Fills bytes, not pixels, in lines of 16 whatever the sample count: a 16 x 16 RGB tile has
    // 768 bytes and runs through 48 such lines.
    l.fill_tile = [](int, std::uint32_t tx, std::uint32_t ty, unsigned char* tile, std::size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) tile[i] = pattern(int(tx) + int(i) % 16, int(ty) + int(i) / 16);
    };
    // Adding the plane number p makes the planes of a separate layout differ. As in tiles, the
    // pattern goes in byte by byte, whatever the sample width.
    l.fill_row = [](int p, std::uint32_t y, unsigned char* row, std::size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<unsigned char>(pattern(int(i), int(y)) + p);
    };
    return test_support::libtiff_file(l);
}

void tiff_seeds() {
    const auto palette = [](::TIFF* tif) {
        // libtiff reads as many entries as the bits per sample allow, so 16 fits only the 4-bit
        // variants, and the bit depth has to be set before this runs.
        static uint16_t red[16], green[16], blue[16];
        for (int i = 0; i < 16; ++i) {
            red[i] = static_cast<uint16_t>(i * 4000);
            green[i] = static_cast<uint16_t>(65535 - i * 4000);
            blue[i] = static_cast<uint16_t>(i * 1000);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
    };
    // Marks the one sample beyond the colours as alpha: the fourth of RGB, the second of grey.
    const auto alpha = [](::TIFF* tif) {
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    };
    const auto floats = [](::TIFF* tif) { TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP); };
    // Lets the rows be handed over as RGB while the file stores YCbCr, libtiff's JPEG codec
    // converting between them. The tag belongs to that codec, so the compression must be set
    // first.
    const auto ycbcr = [](::TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    };
    const int contig = PLANARCONFIG_CONTIG, separate = PLANARCONFIG_SEPARATE;
    const std::vector<tiff_variant> variants = {
        {"grey_8bit.tif", 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, contig, 0, {}},
        {"grey_16bit_lzw.tif", 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, contig, 0, {}},
        {"white_is_zero.tif", 1, 8, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, contig, 0, {}},
        {"rgb_deflate.tif", 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, contig, 0, {}},
        {"rgba_16bit.tif", 4, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE, contig, 0, alpha},
        {"grey_alpha.tif", 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, contig, 0, alpha},
        {"palette_4bit.tif", 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, contig, 0, palette},
        {"bilevel_g4.tif", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, contig, 0, {}},
        {"rgb_tiled.tif", 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, contig, 16, {}},
        {"rgb_separate.tif", 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, separate, 0, {}},
        {"ycbcr_jpeg.tif", 3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, contig, 16, ycbcr},
        {"cmyk.tif", 4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, contig, 0, {}},
        {"float.tif", 1, 32, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, contig, 0, floats},
        {"grey_8bit_big_endian.tif", 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, contig, 0, {}, true},
        {"rgb_16bit_big_endian.tif", 3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW, contig, 0, {}, true},
        {"palette_tiled_big_endian.tif", 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, contig, 16, palette, true},
    };
    // At 13 x 9 one 16-pixel tile covers the whole image and extends past its edges, while 4-bit
    // and 1-bit rows end in a part-used byte.
    for (const tiff_variant& v : variants) write_seed("load_tiff", v.name, libtiff_file(v, 13, 9));
}

// Detector and writer inputs: a width byte, a threshold byte (the value plus
// 20), then the pixels.
std::string pixel_block(int width, int height, int threshold, unsigned char (*pixel)(int, int)) {
    std::string s;
    // Storing width - 1 lets one byte cover widths 1 to 256. The height is not stored; it follows
    // only from the number of pixel bytes.
    s += static_cast<char>(width - 1);
    // The offset lets small negative thresholds fit an unsigned byte: 20 is stored as 40, and -20
    // would be 0.
    s += static_cast<char>(threshold + 20);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s += static_cast<char>(pixel(x, y));
    return s;
}

unsigned char noise(int x, int y) {
    // A fixed hash of the position instead of a random generator, so each run writes the same
    // seeds. The products are formed as int before the cast, so x must stay at or below 29 and y
    // at or below 110; the callers use at most 24 columns and 20 rows.
    unsigned v = static_cast<unsigned>(x * 73856093) ^ static_cast<unsigned>(y * 19349663);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    // The top byte is kept, where the multiplication has mixed in the lower bits.
    return static_cast<unsigned char>(v >> 24);
}
// Squares of 4 x 4 pixels: (0, 0) is 40, (4, 0) is 200 and (4, 4) is 40 again.
unsigned char checker(int x, int y) { return ((x / 4 + y / 4) % 2) ? 200 : 40; }

void pixel_seeds() {
    // The names are also directory names under root. Each detector target gets the same three
    // inputs.
    for (const char* target : {"detect_7", "detect_8", "detect_9", "detect_10", "detect_11", "detect_12"}) {
        write_seed(target, "pattern", pixel_block(16, 12, 20, pattern));
        write_seed(target, "noise", pixel_block(24, 20, 10, noise));
        write_seed(target, "checker", pixel_block(17, 13, 30, checker));
    }
    // The writer target reads width - 1 from the first byte and three bytes a pixel.
    std::string grey = pixel_block(13, 27, 20, pattern);
    // Replaces the 12 that pixel_block stored; the threshold byte and the 351 pixel bytes, 117
    // groups of three, stay.
    grey[0] = 13;
    write_seed("save", "pattern", grey);
    std::string small = pixel_block(4, 6, 5, noise);
    small[0] = 2;
    write_seed("save", "noise", small);
    // \24 is octal, so the second byte is 20. The length is needed because the string starts with
    // a zero byte.
    write_seed("save", "zero_width", std::string("\0\24\1\2\3", 5));
}

}  // namespace

// GIFs built by hand (no writer of ours makes them): a partial frame on a
// larger screen, interlaced, with a local palette, and a second frame.
void gif_seeds() {
    using test_support::gif_file;
    using test_support::gif_frame;
    // One file object is changed step by step and written three times, so each seed inherits what
    // the earlier steps left set.
    gif_file g;
    g.width = 12;
    g.height = 9;
    g.global_palette = std::string("\x00\x00\x00\xff\xff\xff\x80\x40\x20\x10\x90\x30", 12);
    g.background = 2;
    gif_frame f;
    // The frame covers columns 2 to 9 and rows 1 to 6, inside the 12 x 9 screen on all sides.
    f.left = 2;
    f.top = 1;
    f.width = 8;
    f.height = 6;
    // One index for each of the 8 x 6 pixels, all below the palette's 4 entries. i / 8 is the row;
    // without it the rows would be identical, since 8 * 7 is a multiple of 4.
    for (int i = 0; i < 48; ++i) f.indices.push_back(static_cast<unsigned char>((i * 7 + i / 8) % 4));
    // The list holds a copy, so the later changes to g.frames[0] leave f as it is here.
    g.frames.push_back(f);
    write_seed("load_gif", "partial_frame.gif", g.bytes());
    g.frames[0].interlaced = true;
    g.frames[0].transparent_index = 1;
    write_seed("load_gif", "interlaced_transparent.gif", g.bytes());
    // Only interlacing is undone; the transparent index 1 stays set for the last file.
    g.frames[0].interlaced = false;
    g.frames[0].local_palette = std::string("\x20\x20\x20\xe0\xe0\xe0", 6);
    // The local palette has just two colours, so the indices are cut to their lowest bit: 2
    // becomes 0 and 3 becomes 1.
    for (unsigned char& index : g.frames[0].indices) index &= 1;
    // The second frame is the unchanged f, with indices up to 3 that refer to the global palette.
    g.frames.push_back(f);
    write_seed("load_gif", "local_palette_two_frames.gif", g.bytes());
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds CORPUS_DIR\n";
        return 2;
    }
    root = argv[1];
    // Makes the last level of the path only; its parent must exist. An existing directory is fine,
    // so the tool can be run again over an old corpus.
    mkdir(root.c_str(), 0755);
    // The calls share nothing but root and write to different directories, so their order does not
    // matter.
    pnm_seeds();
    bmp_seeds();
    jpeg_seeds();
    tiff_seeds();
    png_seeds();
    webp_seeds();
    gif_seeds();
    pixel_seeds();
    return 0;
}
