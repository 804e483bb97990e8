// The JPEG reader object: sets up libjpeg on a stream and hands out rows.
#pragma once

#include <cstdio>
#include <istream>

#include <jpeglib.h>

#include "lumo/row_source.h"

namespace Lumo {
namespace JPEG {

// Limits that keep a small hostile file from costing unbounded time or memory.
// Real files have a few dozen scans at most.
constexpr int max_scans = 1000;
// libjpeg needs much memory only for images it must hold whole (progressive
// and multi-scan files, 2 bytes per sample): this lets a progressive 4:2:0
// photo of 110 Mpixel through, and keeps the largest progressive grey image
// it admits, with its grey copy, under 512 MB. Single-scan files of any size
// need little.
constexpr long max_decoder_memory = 320L * 1024 * 1024;
// Every scan of a progressive file visits each block of its components, even
// when the scan holds no data: 10 to 20 ns a block. Real photos need a few
// million block visits (a 100 Mpixel photo with 10 scans: 23 million); this
// keeps the worst case under a second.
constexpr long long max_block_visits = 40LL * 1000 * 1000;
// Huffman-coded data cannot describe more than 256 pixels per byte in one
// scan (two 1-bit codes for an 8 x 8 block), so an image that outgrows its
// data by more than that is a short file declaring a huge size: decoding it
// would only fill memory with made-up rows. Progressive files may carry the
// AC coefficients of many blocks in one code; their whole-image buffer is
// bounded by the memory limit above. Arithmetic decoding of made-up rows
// costs 40 ns a pixel, ten times as much as Huffman decoding, so those files
// get fewer, and a quarter of the pixels any file may have. With these, a
// file of 1 MB decodes to at most 284 Mpixel, or 12 Mpixel if arithmetic-coded.
constexpr long long max_pixels_per_byte = 256;
constexpr long long max_progressive_pixels_per_byte = 1024;
constexpr long long max_arithmetic_pixels_per_byte = 8;
constexpr long long free_pixels = 16LL * 1024 * 1024;
constexpr long long free_arithmetic_pixels = free_pixels / 4;

// libjpeg's progress monitor, extended with the work counted so far.
struct work_monitor {
    jpeg_progress_mgr manager;  // first, so that the decoder's progress points at the whole object
    long long block_visits;
    int counted_scan;
};

// Built on a stream: reads the headers and starts decompression. Then hands
// out whole decoded rows, packed: one byte per pixel for grey files, red,
// green and blue for colour files. Files that libjpeg decodes to any other
// number of channels (CMYK, YCCK) are refused by the constructor.
class jpeg_in : public RowSource {
public:
    explicit jpeg_in(std::istream& in);
    ~jpeg_in() override;
    jpeg_in(const jpeg_in&) = delete;
    jpeg_in& operator=(const jpeg_in&) = delete;

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return false; }

    // Decodes `rows` rows of width * channels() bytes each into `data`.
    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;

private:
    int width;
    int height;
    int channel_count;
    jpeg_decompress_struct decoder;
    jpeg_error_mgr error_manager;
    std::istream& stream;
    work_monitor scan_monitor;
    unsigned long lines_read;
    bool failed;  // an error left the decompression unfinished: abandon it
};

}  // namespace JPEG
}  // namespace Lumo
