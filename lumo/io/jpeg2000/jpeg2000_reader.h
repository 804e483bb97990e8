// The JPEG 2000 reader. OpenJPEG decodes from a stream it may seek in, so
// the input is read whole first; the picture is decoded whole on the first
// request for rows, and each row made from the components' samples.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace JPEG2000 {
namespace Internal {

// The input as OpenJPEG reads it, and what it said while reading.
struct jpeg2000_input {
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    std::string error;
};

class jpeg2000_in : public RowSource {
public:
    jpeg2000_in(std::istream& in, const ReadLimits& limits);

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return two_byte; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    // opj_codec_t and opj_stream_t are one type (void): a deleter each.
    struct destroy_codec {
        void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
    };
    struct destroy_stream {
        void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
    };
    struct destroy_image {
        void operator()(opj_image_t* image) const { opj_image_destroy(image); }
    };

    void check_size(const ReadLimits& limits);
    void decode();
    [[noreturn]] void fail_decoding(const char* what) const;
    template <class T>
    void make_rows(T* data, unsigned long rows, unsigned maximum);

    jpeg2000_input input;
    std::unique_ptr<opj_codec_t, destroy_codec> codec;
    std::unique_ptr<opj_stream_t, destroy_stream> stream;
    std::unique_ptr<opj_image_t, destroy_image> image;
    int width = 0;
    int height = 0;
    int channel_count = 1;
    bool two_byte = false;
    bool decoded = false;
    int next_row = 0;
};

}  // namespace Internal
}  // namespace JPEG2000
}  // namespace Lumo
