#include "lumo/io/webp/webp_io.h"

#include <webp/encode.h>

#include <memory>
#include <string>
#include <cstdint>

#include "lumo/exceptions.h"
#include "lumo/io/shared/ostream_sink.h"
#include "lumo/io/shared/row_count.h"
#include "lumo/io/webp/webp_reader.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace WEBP {

namespace {

using Exceptions::Image_IO::WriteError;

// Lossless effort from 0 (fastest) to 9 (smallest): 0, so that a large
// marked image is written in about a second rather than half a minute.
const int lossless_level = 0;

std::string encoding_error(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would be larger than 4 GiB";
        default: return "libwebp error " + std::to_string(static_cast<int>(error));
    }
}

// The lossless encoder holds the picture several times over: with the
// marked picture it is made from, a run peaks at about 22 bytes a pixel
// (381 MB for 4096 x 4096). Larger pictures are refused, so that writing any
// image stays under 512 MB.
constexpr long long max_pixels = 16LL << 20;

struct picture {
    WebPPicture p;
    picture() { WebPPictureInit(&p); }
    ~picture() { WebPPictureFree(&p); }
};

// libwebp's writer: the coded bytes go straight to the stream. libwebp is C:
// the sink keeps what the stream throws.
int write_to_sink(const std::uint8_t* data, std::size_t size, const WebPPicture* pic) {
    return static_cast<ostream_sink*>(pic->custom_ptr)->put(data, size) ? 1 : 0;
}

class webp_out : public RowWriter {
public:
    webp_out(std::ostream& out, ImageRef size, int channels)
        : sink(out), rows("WebP", size.y), width(size.x), channels(channels) {
        if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, lossless_level))
            throw WriteError("WebP: libwebp version mismatch");
        pic.p.use_argb = 1;
        pic.p.width = size.x;
        pic.p.height = size.y;
        if (!WebPPictureAlloc(&pic.p)) throw WriteError("WebP: " + encoding_error(pic.p.error_code));
    }

    // Each pixel packed as libwebp packs imported RGB: opaque alpha, then
    // red, green and blue from the high byte down.
    void write_rows(const unsigned char* data, std::size_t count) override {
        rows.take(count);
        for (std::size_t i = 0; i < count; ++i, ++next_row) {
            std::uint32_t* to = pic.p.argb + static_cast<std::size_t>(next_row) * static_cast<std::size_t>(pic.p.argb_stride);
            const unsigned char* from = data + i * static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
            for (int x = 0; x < width; ++x, from += channels) {
                const std::uint32_t red = from[0], green = from[channels == 3 ? 1 : 0], blue = from[channels == 3 ? 2 : 0];
                to[x] = 0xFF000000u | red << 16 | green << 8 | blue;
            }
        }
    }

    void finish() override {
        rows.close();
        pic.p.writer = write_to_sink;
        pic.p.custom_ptr = &sink;
        const bool coded = WebPEncode(&config, &pic.p) != 0;
        sink.rethrow_kept();
        // A failed write of the stream is its own to report, with its cause.
        if (!coded && pic.p.error_code != VP8_ENC_ERROR_BAD_WRITE)
            throw WriteError("WebP: " + encoding_error(pic.p.error_code));
    }

private:
    ostream_sink sink;
    RowCount rows;
    int width;
    int channels;
    int next_row = 0;
    WebPConfig config;
    picture pic;
};

}  // namespace

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    return std::unique_ptr<RowSource>(new Internal::webp_in(in, limits));
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels) {
    if (size.x <= 0 || size.y <= 0 || size.x > WEBP_MAX_DIMENSION || size.y > WEBP_MAX_DIMENSION)
        throw WriteError("WebP: an image of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                         " pixels cannot be written; WebP holds 1 to " + std::to_string(WEBP_MAX_DIMENSION) +
                         " pixels each way");
    if (static_cast<long long>(size.x) * size.y > max_pixels)
        throw WriteError("WebP: an image of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                         " pixels is more than the " + std::to_string(max_pixels) +
                         " the WebP writer takes (its encoder holds about 20 bytes a pixel); PNG or TIFF "
                         "write any size");
    if (channels != 1 && channels != 3)
        throw WriteError("WebP: an image of " + std::to_string(channels) +
                         " channels: rows are written with 1 (grey) or 3 (RGB)");
    return std::unique_ptr<RowWriter>(new webp_out(out, size, channels));
}

template <class T>
void writeWEBP(const BasicImage<T>& image, std::ostream& out) {
    write_all_rows(*open_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

template void writeWEBP<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeWEBP<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace WEBP
}  // namespace Lumo
