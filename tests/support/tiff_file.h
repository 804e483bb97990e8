// TIFF files for fixtures and fuzz seeds: one image file directory built
// entry by entry (any value, sensible or not), or a file written by libtiff
// itself in a given layout.
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

struct tiff_entry {
    unsigned tag, type;
    unsigned long count, value;
};
const unsigned tiff_short = 3, tiff_long = 4;

// Where the data after a directory of `entries` entries begins.
inline unsigned long tiff_data_offset(std::size_t entries) { return 8 + 2 + 12 * entries + 4; }

// A TIFF of one directory at offset 8, entries as given (values that fit the
// entry), followed by `data`.
inline std::string tiff_directory_file(const std::vector<tiff_entry>& entries,
                                       const std::string& data = std::string(64, '\x40'), bool big_endian = false) {
    std::string s = big_endian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    const auto put = [&s, big_endian](unsigned long v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * (big_endian ? bytes - 1 - i : i)) & 0xFF);
    };
    put(8, 4);
    put(entries.size(), 2);
    for (const tiff_entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        if (e.type == tiff_short && e.count == 1) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    put(0, 4);
    return s + data;
}

// A grey TIFF of the given size with one uncompressed strip at the data.
inline std::string tiff_grey_file(unsigned long width, unsigned long height, unsigned photometric = 1,
                                  unsigned bits = 8, unsigned long strip_bytes = 64, bool big_endian = false) {
    return tiff_directory_file({{256, tiff_long, 1, width},
                                {257, tiff_long, 1, height},
                                {258, tiff_short, 1, bits},
                                {259, tiff_short, 1, 1},
                                {262, tiff_short, 1, photometric},
                                {273, tiff_long, 1, tiff_data_offset(9)},
                                {277, tiff_short, 1, 1},
                                {278, tiff_long, 1, height},
                                {279, tiff_long, 1, strip_bytes}},
                               std::string(64, '\x40'), big_endian);
}

// A file libtiff writes in the given layout: strips of `rows_per_strip`
// rows filled by `fill_row`, or square tiles filled by `fill_tile`.
struct libtiff_layout {
    std::uint32_t width = 1, height = 1;
    int samples = 1, bits = 8;
    int photometric = PHOTOMETRIC_MINISBLACK;
    int compression = COMPRESSION_NONE;
    int planar = PLANARCONFIG_CONTIG;
    std::uint32_t tile = 0;  // tile edge in pixels, 0 for strips
    std::uint32_t rows_per_strip = 4;
    bool big_endian = false;
    int pages = 1;                              // the same image again as further directories
    std::function<void(::TIFF*)> extra;         // further tags
    std::function<void(int plane, std::uint32_t y, unsigned char* row, std::size_t bytes)> fill_row;
    std::function<void(int plane, std::uint32_t x, std::uint32_t y, unsigned char* tile, std::size_t bytes)> fill_tile;
};

inline std::string libtiff_file(const libtiff_layout& l) {
    char path[] = "/tmp/segcorner_tiff_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    ::TIFF* tif = TIFFOpen(path, l.big_endian ? "wb" : "wl");
    for (int page = 0; page < l.pages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
        if (l.extra) l.extra(tif);
        const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
        if (l.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile);
            std::vector<unsigned char> tile(static_cast<std::size_t>(TIFFTileSize(tif)));
            for (int p = 0; p < planes; ++p)
                for (std::uint32_t ty = 0; ty < l.height; ty += l.tile)
                    for (std::uint32_t tx = 0; tx < l.width; tx += l.tile) {
                        l.fill_tile(p, tx, ty, tile.data(), tile.size());
                        TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(p));
                    }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rows_per_strip);
            std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
            for (int p = 0; p < planes; ++p)
                for (std::uint32_t y = 0; y < l.height; ++y) {
                    l.fill_row(p, y, row.data(), row.size());
                    TIFFWriteScanline(tif, row.data(), y, static_cast<std::uint16_t>(p));
                }
        }
        if (l.pages > 1) TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    return bytes;
}

}  // namespace test_support
