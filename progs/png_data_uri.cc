#include "progs/png_data_uri.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "lumo/io/png/png_io.h"

// The PNG bytes come from the library's writer; the error for an image
// without pixels is its own.
template <class T>
std::string encode(const Lumo::BasicImage<T>& image) {
    std::ostringstream png;
    Lumo::PNG::writePNG(image, png);
    return png.str();
}

std::string encode_png_grey(const Lumo::BasicImage<unsigned char>& image) { return encode(image); }

std::string encode_png_rgb(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image) { return encode(image); }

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
