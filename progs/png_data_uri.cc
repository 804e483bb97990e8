#include "progs/png_data_uri.h"

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "lumo/exceptions.h"

namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

[[noreturn]] void fail(const std::string& what) { throw Lumo::Exceptions::Image_IO::WriteError("PNG: " + what); }

void check(int status) {
    if (status != 0) fail(spng_strerror(status));
}

std::string encode_png(const void* pixels, Lumo::ImageRef size, std::size_t bytes_per_pixel, uint8_t colour_type) {
    if (size.x <= 0 || size.y <= 0) fail("an image without pixels has no PNG form");
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) throw std::bad_alloc();
    check(spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1));
    // On the 12 Mpixel grey mosaic of the samples, zlib level 3 with the Sub
    // and Up filters alone takes 310 ms where the defaults (level 6, every
    // filter) take 1010 ms, for a file 11 % larger.
    check(spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 3));
    check(spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP));
    spng_ihdr header = {};
    header.width = static_cast<uint32_t>(size.x);
    header.height = static_cast<uint32_t>(size.y);
    header.bit_depth = 8;
    header.color_type = colour_type;
    check(spng_set_ihdr(context.get(), &header));
    const std::size_t length = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * bytes_per_pixel;
    check(spng_encode_image(context.get(), pixels, length, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
    std::size_t png_length = 0;
    int status = 0;
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(context.get(), &png_length, &status),
                                                    &std::free);
    check(status);
    if (!png) fail("no data");
    return std::string(static_cast<const char*>(png.get()), png_length);
}

}  // namespace

std::string encode_png_grey(const Lumo::BasicImage<unsigned char>& image) {
    return encode_png(image.data(), image.size(), 1, SPNG_COLOR_TYPE_GRAYSCALE);
}

std::string encode_png_rgb(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image) {
    return encode_png(image.data(), image.size(), 3, SPNG_COLOR_TYPE_TRUECOLOR);
}

void write_png_data_uri(const std::string& png, std::ostream& out) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out << "data:image/png;base64,";
    // 48 KiB of input to 64 KiB of text per write.
    constexpr std::size_t chunk = 3 * 16384;
    std::vector<char> text(chunk / 3 * 4);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(png.data());
    for (std::size_t at = 0; at < png.size(); at += chunk) {
        const std::size_t count = std::min(chunk, png.size() - at);
        char* p = text.data();
        std::size_t i = 0;
        for (; i + 3 <= count; i += 3) {
            const unsigned value = bytes[at + i] << 16 | bytes[at + i + 1] << 8 | bytes[at + i + 2];
            *p++ = digits[value >> 18];
            *p++ = digits[value >> 12 & 63];
            *p++ = digits[value >> 6 & 63];
            *p++ = digits[value & 63];
        }
        if (i < count) {  // the last one or two bytes, padded with '='
            const bool two = i + 2 == count;
            const unsigned value = bytes[at + i] << 16 | (two ? bytes[at + i + 1] << 8 : 0);
            *p++ = digits[value >> 18];
            *p++ = digits[value >> 12 & 63];
            *p++ = two ? digits[value >> 6 & 63] : '=';
            *p++ = '=';
        }
        out.write(text.data(), p - text.data());
    }
}
