/*
 * Decodes a still WebP image to RGB rows from a copy of the file held in memory. The constructor
 * collects the container and checks animation, size and pixel count from its headers, so a refused
 * file costs no pixel memory. The first read_pixel_lines decodes the whole picture and drops the
 * file's bytes. That call and later ones copy rows out at next_row, which only moves forward.
 */
#include "lumo/io/webp/webp_reader.h"

#include <webp/decode.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/shared/pixel_budget.h"

namespace Lumo {
namespace WEBP {
namespace Internal {

namespace {

using Exceptions::Image_IO::MalformedImage;

const std::size_t read_chunk = std::size_t(1) << 20;

std::string status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends early";
        default: return "decoding failed (status " + std::to_string(static_cast<int>(status)) + ")";
    }
}

[[noreturn]] void fail(const std::string& text) { throw MalformedImage("Error in WebP image: " + text); }

// Little-endian whatever the host's byte order: 1A 00 00 00 gives 26. The casts come before the
// shifts because a byte of 128 or more shifted by 24 would overflow int.
std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The RIFF container: "RIFF", the size of what follows, "WEBP", chunks.
// Reads what the size covers, in pieces, so that a small file declaring a
// large size costs no more memory than it holds.
std::vector<unsigned char> read_container(std::istream& in) {
    std::vector<unsigned char> file(12);
    in.read(reinterpret_cast<char*>(file.data()), 12);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    // Only the bytes that arrived are compared, so a file cut after "RI" is reported as ending
    // early, not as another format.
    if (std::memcmp(file.data(), "RIFF", got < 4 ? got : 4) != 0 ||
        (got >= 12 && std::memcmp(file.data() + 8, "WEBP", 4) != 0))
        fail("not a WebP file (a WebP file starts with RIFF and WEBP)");
    if (got < 12) fail("the file ends early");
    // The size field leaves out "RIFF" and itself, 8 bytes: a field of 26 means 34 bytes in all,
    // 22 of them still to read.
    const std::size_t total = static_cast<std::size_t>(get_u32(file.data() + 4)) + 8;
    while (file.size() < total) {
        const std::size_t had = file.size();
        const std::size_t want = total - had < read_chunk ? total - had : read_chunk;
        file.resize(had + want);
        in.read(reinterpret_cast<char*>(file.data() + had), static_cast<std::streamsize>(want));
        // A short read is trimmed to what came; the next round then gets nothing and ends the
        // loop.
        file.resize(had + static_cast<std::size_t>(in.gcount()));
        if (file.size() == had) break;  // libwebp tells whether the part we have is enough
    }
    return file;
}

}  // namespace

webp_in::webp_in(std::istream& in, const ReadLimits& limits) : file(read_container(in)), width(0), height(0), next_row(0) {
    WebPBitstreamFeatures features;
    // This looks at the headers only, so damage in the pixel data shows up at the first request
    // for rows.
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status != VP8_STATUS_OK) fail(status_text(status));
    if (features.has_animation) fail("animated WebP files are not supported");
    width = features.width;
    height = features.height;
    if (width <= 0 || height <= 0) fail("bad image size");
    // A flat lossless image of any size codes in a few bytes.
    if (!within_pixel_budget(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height), file.size(),
                             limits.allowance_scale))
        fail("an image of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is too large for a file of " + std::to_string(file.size()) + " bytes");
}

void webp_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    // next_row never passes the height, so the difference is not negative when it is cast.
    if (rows > static_cast<unsigned long>(height - next_row))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    if (!rgb) {
        // At most 16383 x 16383 pixels: the sizes fit int.
        const std::size_t bytes = row_bytes * static_cast<std::size_t>(height);
        rgb.reset(new unsigned char[bytes]);
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) fail("libwebp version mismatch");
        config.output.colorspace = MODE_RGB;
        // libwebp writes straight into `rgb`, which this object keeps owning: WebPFreeDecBuffer
        // leaves external memory alone.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = rgb.get();
        config.output.u.RGBA.stride = static_cast<int>(row_bytes);
        config.output.u.RGBA.size = bytes;
        const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) fail(status_text(status));
        // Swapping with an empty vector gives the storage back, where clear() would keep the
        // capacity. Later calls need only `rgb`.
        std::vector<unsigned char>().swap(file);
    }
    std::memcpy(data, rgb.get() + static_cast<std::size_t>(next_row) * row_bytes, rows * row_bytes);
    next_row += static_cast<int>(rows);
}

}  // namespace Internal
}  // namespace WEBP
}  // namespace Lumo
