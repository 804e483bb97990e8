// The JPEG reader object: sets up libjpeg on a stream and hands out rows.
#pragma once

#include <cstdio>
#include <istream>

#include <jpeglib.h>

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

// Built on a stream: reads the headers and starts decompression. Then hands
// out whole decoded rows, packed: one byte per pixel for grey files, red,
// green and blue for colour files. Files that libjpeg decodes to any other
// number of channels (CMYK, YCCK) are refused by the constructor.
class jpeg_in {
public:
    explicit jpeg_in(std::istream& in);
    ~jpeg_in();
    jpeg_in(const jpeg_in&) = delete;
    jpeg_in& operator=(const jpeg_in&) = delete;

    int x_size() const { return width; }
    int y_size() const { return height; }
    int channels() const { return channel_count; }

    // Decodes `rows` rows of width * channels() bytes each into `data`.
    void read_pixel_lines(unsigned char* data, unsigned long rows);

private:
    int width;
    int height;
    int channel_count;
    jpeg_decompress_struct decoder;
    jpeg_error_mgr error_manager;
    std::istream& stream;
    jpeg_progress_mgr scan_monitor;
    unsigned long lines_read;
    bool failed;  // an error left the decompression unfinished: abandon it
};

}  // namespace JPEG
}  // namespace Lumo
