// GIF files built byte by byte, for cases no common program writes: frames
// that leave part of the screen bare, indices past the palette, screens of
// no size, and damaged or hostile files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

inline std::string gif_le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

// LZW data of `indices` at the smallest code size 2 or more that holds
// them: every index a literal code, with a clear code before the table would
// widen the codes, so the encoding stays trivially right.
inline std::string gif_lzw(const std::vector<unsigned char>& indices, int min_code_size) {
    const unsigned clear = 1u << min_code_size, end = clear + 1;
    const int code_bits = min_code_size + 1;
    const unsigned before_widening = (1u << code_bits) - end - 2;
    std::string bytes;
    unsigned long long buffer = 0;
    int held = 0;
    const auto put = [&](unsigned code) {
        buffer |= static_cast<unsigned long long>(code) << held;
        held += code_bits;
        while (held >= 8) {
            bytes += static_cast<char>(buffer & 0xFF);
            buffer >>= 8;
            held -= 8;
        }
    };
    put(clear);
    unsigned since_clear = 0;
    for (unsigned char index : indices) {
        put(index);
        if (++since_clear == before_widening) {
            put(clear);
            since_clear = 0;
        }
    }
    put(end);
    if (held > 0) bytes += static_cast<char>(buffer & 0xFF);
    std::string blocks(1, static_cast<char>(min_code_size));
    for (std::size_t i = 0; i < bytes.size(); i += 255) {
        const std::string block = bytes.substr(i, 255);
        blocks += static_cast<char>(block.size());
        blocks += block;
    }
    return blocks + std::string(1, '\0');
}

struct gif_frame {
    unsigned left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::string local_palette;           // 3 bytes a colour, a power of 2 of them
    int transparent_index = -1;          // a graphic control extension when 0 or more
    std::vector<unsigned char> indices;  // in stored order (pass order when interlaced)
};

inline int gif_table_bits(const std::string& palette) {
    int bits = 1;
    while ((3u << bits) < palette.size()) ++bits;
    return bits;
}

struct gif_file {
    unsigned width = 0, height = 0;
    std::string global_palette;  // 3 bytes a colour, a power of 2 of them (2 or more)
    unsigned background = 0;
    std::vector<gif_frame> frames;

    std::string bytes() const {
        std::string g = "GIF89a" + gif_le16(width) + gif_le16(height);
        const int global_bits = gif_table_bits(global_palette);
        g += static_cast<char>(global_palette.empty() ? 0 : 0x80 | (global_bits - 1));
        g += static_cast<char>(background);
        g += '\0';
        g += global_palette;
        for (const gif_frame& f : frames) {
            if (f.transparent_index >= 0)
                g += std::string("\x21\xF9\x04\x01\0\0", 6) + static_cast<char>(f.transparent_index) + '\0';
            g += ',' + gif_le16(f.left) + gif_le16(f.top) + gif_le16(f.width) + gif_le16(f.height);
            const int local_bits = gif_table_bits(f.local_palette);
            g += static_cast<char>((f.local_palette.empty() ? 0 : 0x80 | (local_bits - 1)) | (f.interlaced ? 0x40 : 0));
            g += f.local_palette;
            const int table_bits = f.local_palette.empty() ? global_bits : local_bits;
            g += gif_lzw(f.indices, table_bits < 2 ? 2 : table_bits);
        }
        return g + ';';
    }
};

}  // namespace test_support
