// The JPEG writer object: compresses rows to a stream through libjpeg.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include <jpeglib.h>

#include "lumo/io/shared/ostream_sink.h"
#include "lumo/io/shared/row_count.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace JPEG {

constexpr int jpeg_quality = 95;

// Built on a stream: starts a baseline compression at quality 95, colour
// without chroma subsampling (4:4:4), and writes the file header and a
// comment segment; a size libjpeg cannot code (none, or above 65500 pixels
// either way) is refused then, before anything reaches the stream. Takes
// `height` rows, then finish() ends the file; an encoder destroyed unfinished
// abandons the compression and writes no more. Grey for a channel count up
// to 2, else RGB.
class jpeg_encoder : public RowWriter {
public:
    jpeg_encoder(std::ostream& out, int width, int height, int channels, const std::string& comment);
    ~jpeg_encoder() override;
    jpeg_encoder(const jpeg_encoder&) = delete;
    jpeg_encoder& operator=(const jpeg_encoder&) = delete;

    // Compresses `count` rows of width * channel count bytes each from `data`.
    void write_rows(const unsigned char* data, std::size_t count) override;
    void finish() override;

private:
    // After a libjpeg call: rethrows what the stream threw, or reports
    // libjpeg's failure in `text`.
    void check(bool succeeded, const char* text);

    int width;
    int height;
    int channel_count;
    jpeg_compress_struct encoder;
    jpeg_error_mgr error_manager;
    ostream_sink sink;
    RowCount rows;
    bool finished;  // jpeg_finish_compress ran, or the compression was abandoned
};

}  // namespace JPEG
}  // namespace Lumo
