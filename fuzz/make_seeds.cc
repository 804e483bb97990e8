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

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/image.h"
#include "lumo/io/image_save.h"
#include "lumo/rgb.h"
#include "tests/support/libjpeg_file.h"

using namespace Lumo;

namespace {

std::string root;

void write_seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::string dir = root + "/" + target;
    mkdir(dir.c_str(), 0755);
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
    if (!out) {
        std::cerr << "cannot write " << dir << "/" << name << "\n";
        std::exit(1);
    }
}

// A picture with edges and corners: a bright rectangle and a dark diagonal
// band on a mid grey, so that every detector finds something.
unsigned char pattern(int x, int y) {
    if (x >= 3 && x < 9 && y >= 2 && y < 7) return 220;
    if ((x + y) % 11 < 2) return 15;
    return static_cast<unsigned char>(100 + (x * 7 + y * 3) % 30);
}

Image<unsigned char> grey_image(int w, int h) {
    Image<unsigned char> image(ImageRef(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image[y][x] = pattern(x, y);
    return image;
}

Image<Rgb<unsigned char>> colour_image(int w, int h) {
    Image<Rgb<unsigned char>> image(ImageRef(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image[y][x] = Rgb<unsigned char>(pattern(x, y), static_cast<unsigned char>(x * 20),
                                             static_cast<unsigned char>(255 - y * 20));
    return image;
}

template <class T>
std::string saved(const BasicImage<T>& image, ImageType::ImageType type) {
    std::ostringstream out;
    img_save(image, out, type);
    return out.str();
}

void pnm_seeds() {
    write_seed("load_pnm", "p5_8bit.pgm", saved(grey_image(11, 9), ImageType::PNM));
    write_seed("load_pnm", "p6_8bit.ppm", saved(colour_image(7, 5), ImageType::PNM));
    write_seed("load_pnm", "p1.pbm", "P1\n# a comment\n5 3\n1 0 1 0 1\n0 1 0 1 0\n1 1 0 0 1\n");
    write_seed("load_pnm", "p2.pgm", "P2 4 2 15\n0 3 7 15\n15 7 3 0\n");
    write_seed("load_pnm", "p2_16bit.pgm", "P2\n3 2\n#c\n1023\n0 512 1023\n1 2 3\n");
    write_seed("load_pnm", "p3.ppm", "P3 2 2 255 255 0 0 0 255 0 0 0 255 9 9 9\n");
    write_seed("load_pnm", "p4.pbm", std::string("P4\n8 2\n\x55\xAA", 9));
    std::string p5_16 = "P5\n3 2\n65535\n";
    for (int i = 0; i < 6; ++i) p5_16 += std::string{static_cast<char>(i * 40), static_cast<char>(i)};
    write_seed("load_pnm", "p5_16bit.pgm", p5_16);
    std::string p6_16 = "P6 2 1 300\n";
    for (int i = 0; i < 12; ++i) p6_16 += static_cast<char>(i * 21);
    write_seed("load_pnm", "p6_16bit.ppm", p6_16);
    write_seed("load_pnm", "p1_no_separators.pbm", "P1\n5 2\n10101\n0# c\n1010\n");
    write_seed("load_pnm", "p4_padded.pbm", std::string("P4\n10 2\n\x55\x40\xAA\x80", 13));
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
        for (int i = 0; i < width * height * pam.depth; ++i) {
            const unsigned v = static_cast<unsigned>(pattern(i % width, i / width) * 37) % (pam.maxval + 1u);
            if (bytes == 2) file += static_cast<char>(v >> 8);
            file += static_cast<char>(v & 0xFF);
        }
        write_seed("load_pnm", pam.name, file);
    }
}

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& s, unsigned long v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A BMP with a given information header size, palette and row order.
std::string bmp_file(int width, int height, int bits, unsigned info_size, int palette_entries, bool top_down) {
    const int stride = (width * bits / 8 + 3) / 4 * 4;
    const unsigned offset = 14 + info_size + 4 * palette_entries;
    std::string s = "BM";
    put32(s, offset + static_cast<unsigned long>(stride) * height);
    put32(s, 0);
    put32(s, offset);
    put32(s, info_size);
    put32(s, static_cast<unsigned long>(width));
    put32(s, static_cast<unsigned long>(top_down ? -height : height));
    put16(s, 1);
    put16(s, static_cast<unsigned>(bits));
    put32(s, 0);
    put32(s, static_cast<unsigned long>(stride) * height);
    put32(s, 2835);
    put32(s, 2835);
    put32(s, static_cast<unsigned long>(palette_entries == 256 ? 0 : palette_entries));
    put32(s, 0);
    s.resize(14 + info_size, '\0');
    for (int i = 0; i < palette_entries; ++i) {
        s += static_cast<char>(i * 37);
        s += static_cast<char>(i * 11);
        s += static_cast<char>(255 - i * 5);
        s += '\0';
    }
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < stride; ++b)
            s += static_cast<char>(bits == 8 ? (y * width + b) % (palette_entries ? palette_entries : 256)
                                             : pattern(b / 3, y) + b);
    return s;
}

void bmp_seeds() {
    write_seed("load_bmp", "grey_8bit.bmp", saved(grey_image(9, 7), ImageType::BMP));
    write_seed("load_bmp", "colour_24bit.bmp", saved(colour_image(5, 4), ImageType::BMP));
    write_seed("load_bmp", "palette_16.bmp", bmp_file(6, 3, 8, 40, 16, false));
    write_seed("load_bmp", "top_down_v5.bmp", bmp_file(3, 2, 24, 124, 0, true));
    write_seed("load_bmp", "v4_palette.bmp", bmp_file(2, 2, 8, 108, 4, true));
}

// libjpeg's writer with the variations our own writer does not use.
struct jpeg_variant {
    const char* name;
    int components;
    J_COLOR_SPACE space;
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
             c.comp_info[0].h_samp_factor = 4;
             c.comp_info[0].v_samp_factor = 1;
         }},
    };
    for (const jpeg_variant& v : variants) write_seed("load_jpeg", v.name, libjpeg_file(v, 19, 11));
}

// A small TIFF written by libtiff, little-endian, with the given layout.
struct tiff_variant {
    const char* name;
    int samples;
    int bits;
    int photometric;
    int compression;
    int planar;
    int tile;  // tile edge in pixels, 0 for strips
    std::function<void(::TIFF*)> extra;
};

std::string libtiff_file(const tiff_variant& v, int width, int height) {
    char path[] = "/tmp/fuzz_seed_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::exit(1);
    close(fd);
    ::TIFF* tif = TIFFOpen(path, "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, v.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, v.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, v.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, v.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, v.planar);
    if (v.extra) v.extra(tif);
    const int planes = v.planar == PLANARCONFIG_SEPARATE ? v.samples : 1;
    const int samples_per_pixel = v.planar == PLANARCONFIG_SEPARATE ? 1 : v.samples;
    if (v.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, v.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, v.tile);
        std::vector<unsigned char> tile(static_cast<size_t>(TIFFTileSize(tif)));
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < height; ty += v.tile)
                for (int tx = 0; tx < width; tx += v.tile) {
                    for (size_t i = 0; i < tile.size(); ++i) tile[i] = pattern(tx + int(i) % 16, ty + int(i) / 16);
                    TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0,
                                  static_cast<uint16_t>(p));
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        const size_t row_bytes = (static_cast<size_t>(width) * samples_per_pixel * v.bits + 7) / 8;
        std::vector<unsigned char> row(row_bytes);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < height; ++y) {
                for (size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<unsigned char>(pattern(int(i), y) + p);
                TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(p));
            }
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    unlink(path);
    return bytes.str();
}

void tiff_seeds() {
    const auto palette = [](::TIFF* tif) {
        static uint16_t red[16], green[16], blue[16];
        for (int i = 0; i < 16; ++i) {
            red[i] = static_cast<uint16_t>(i * 4000);
            green[i] = static_cast<uint16_t>(65535 - i * 4000);
            blue[i] = static_cast<uint16_t>(i * 1000);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
    };
    const auto alpha = [](::TIFF* tif) {
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    };
    const auto floats = [](::TIFF* tif) { TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP); };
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
    };
    for (const tiff_variant& v : variants) write_seed("load_tiff", v.name, libtiff_file(v, 13, 9));
}

// Detector and writer inputs: a width byte, a threshold byte (the value plus
// 20), then the pixels.
std::string pixel_block(int width, int height, int threshold, unsigned char (*pixel)(int, int)) {
    std::string s;
    s += static_cast<char>(width - 1);
    s += static_cast<char>(threshold + 20);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s += static_cast<char>(pixel(x, y));
    return s;
}

unsigned char noise(int x, int y) {
    unsigned v = static_cast<unsigned>(x * 73856093) ^ static_cast<unsigned>(y * 19349663);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return static_cast<unsigned char>(v >> 24);
}
unsigned char checker(int x, int y) { return ((x / 4 + y / 4) % 2) ? 200 : 40; }

void pixel_seeds() {
    for (const char* target : {"detect_7", "detect_8", "detect_9", "detect_10", "detect_11", "detect_12"}) {
        write_seed(target, "pattern", pixel_block(16, 12, 20, pattern));
        write_seed(target, "noise", pixel_block(24, 20, 10, noise));
        write_seed(target, "checker", pixel_block(17, 13, 30, checker));
    }
    // The writer target reads width - 1 from the first byte and three bytes a pixel.
    std::string grey = pixel_block(13, 27, 20, pattern);
    grey[0] = 13;
    write_seed("save", "pattern", grey);
    std::string small = pixel_block(4, 6, 5, noise);
    small[0] = 2;
    write_seed("save", "noise", small);
    write_seed("save", "zero_width", std::string("\0\24\1\2\3", 5));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds CORPUS_DIR\n";
        return 2;
    }
    root = argv[1];
    mkdir(root.c_str(), 0755);
    pnm_seeds();
    bmp_seeds();
    jpeg_seeds();
    tiff_seeds();
    pixel_seeds();
    return 0;
}
