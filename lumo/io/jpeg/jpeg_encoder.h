// The JPEG writer object: compresses rows to a stream through libjpeg.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include <jpeglib.h>

namespace Lumo {
namespace JPEG {

constexpr int jpeg_quality = 95;

// Built on a stream: starts a baseline compression at quality 95, colour
// without chroma subsampling (4:4:4), and writes
// the file header and a comment segment. Takes `height` rows, then the
// destructor finishes the file. Grey for a channel count up to 2, else RGB.
class jpeg_encoder {
public:
    jpeg_encoder(std::ostream& out, int width, int height, int channels, const std::string& comment);
    ~jpeg_encoder();
    jpeg_encoder(const jpeg_encoder&) = delete;
    jpeg_encoder& operator=(const jpeg_encoder&) = delete;

    // Compresses `rows` rows of width * channel count bytes each from `data`.
    void write_pixel_lines(const unsigned char* data, unsigned long rows);

private:
    int width;
    int height;
    int channel_count;
    jpeg_compress_struct encoder;
    jpeg_error_mgr error_manager;
    std::ostream* stream;
    unsigned long lines_written;
    bool failed;  // an error left the compression unfinished: abandon it
};

}  // namespace JPEG
}  // namespace Lumo
