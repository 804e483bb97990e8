// BMP files built field by field, for fixtures and fuzz seeds: every header
// field can be set, including to values no writer would use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

inline std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
inline std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// `n` palette entries of blue, green, red from `colour(i)` (three bytes
// each), then an unused zero byte unless `entry_bytes` is 3 (OS/2).
struct bgr {
    unsigned char blue, green, red;
};
inline std::string bmp_palette(int n, const std::function<bgr(int)>& colour, int entry_bytes = 4) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const bgr c = colour(i);
        s += {static_cast<char>(c.blue), static_cast<char>(c.green), static_cast<char>(c.red)};
        if (entry_bytes == 4) s += '\0';
    }
    return s;
}
inline std::string bmp_grey_palette(int n, int entry_bytes = 4) {
    return bmp_palette(n, [](int i) { return bgr{static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                                 static_cast<unsigned char>(i)}; },
                       entry_bytes);
}

// The file header, an information header of `info_size` bytes (12 is the
// OS/2 one, with 16-bit sizes), the masks, palette, gap and pixel bytes as
// given. Sizes and offsets left at -1 are computed from the parts.
struct bmp_file {
    std::uint32_t info_size = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    unsigned planes = 1;
    unsigned bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
    std::uint32_t resolution = 2835;  // both directions, pixels a metre
    long long file_size = -1;          // -1: the data offset plus the pixel bytes
    long long image_size = -1;         // -1: the pixel bytes
    long long data_offset = -1;        // -1: right after the palette and gap
    char header_fill = '\0';           // the fields of headers longer than 40 bytes
    // Colour masks: after a 40-byte header, else in the header at offset 40.
    std::vector<std::uint32_t> masks;
    std::string palette;
    std::string gap;
    std::string pixels;

    std::string bytes() const {
        std::string mask_bytes;
        for (std::uint32_t m : masks) mask_bytes += le32(m);
        std::string info;
        if (info_size == 12) {
            info = le32(12) + le16(static_cast<unsigned>(width)) + le16(static_cast<unsigned>(height)) + le16(planes) +
                   le16(bits);
        } else {
            info = le32(info_size) + le32(static_cast<std::uint32_t>(width)) + le32(static_cast<std::uint32_t>(height)) +
                   le16(planes) + le16(bits) + le32(compression) +
                   le32(static_cast<std::uint32_t>(image_size >= 0 ? image_size : static_cast<long long>(pixels.size()))) +
                   le32(resolution) + le32(resolution) + le32(colours_used) + le32(colours_important);
            info.resize(info_size, header_fill);
            if (info_size > 40 && !masks.empty()) info.replace(40, mask_bytes.size(), mask_bytes);
        }
        if (info_size == 40) info += mask_bytes;
        const std::uint32_t offset =
            data_offset >= 0 ? static_cast<std::uint32_t>(data_offset)
                             : static_cast<std::uint32_t>(14 + info.size() + palette.size() + gap.size());
        const std::uint32_t size = file_size >= 0 ? static_cast<std::uint32_t>(file_size)
                                                  : static_cast<std::uint32_t>(offset + pixels.size());
        return "BM" + le32(size) + le32(0) + le32(offset) + info + palette + gap + pixels;
    }
};

}  // namespace test_support
