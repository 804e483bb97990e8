// PNG files built chunk by chunk with zlib, for fixtures and fuzz seeds:
// every colour type and bit depth, Adam7 interlacing, all five row filters,
// image data split over several chunks, and fields no encoder would write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// A chunk: length, type, data, and the CRC of type and data.
inline std::string png_chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                            static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

inline unsigned png_samples_per_pixel(int colour_type) {
    switch (colour_type) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

struct png_file {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int bit_depth = 8;
    int colour_type = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    std::string palette;       // PLTE data: red, green, blue per entry
    std::string transparency;  // tRNS data
    std::string before_data;   // whole chunks placed before the image data
    int data_chunks = 1;       // IDAT chunks the zlib stream is cut into
    // Sample `s` of pixel (x, y), of bit_depth bits (a palette index for type 3).
    std::function<unsigned(std::uint32_t x, std::uint32_t y, unsigned s)> sample =
        [](std::uint32_t x, std::uint32_t y, unsigned s) { return x * 7 + y * 13 + s * 5; };

    // The filtered scanlines, pass by pass for interlaced images: each row
    // a filter byte (0 to 4, taking turns) and the packed samples.
    std::string raw_data() const {
        static const int start_x[7] = {0, 4, 0, 2, 0, 1, 0}, start_y[7] = {0, 0, 4, 0, 2, 0, 1};
        static const int step_x[7] = {8, 8, 4, 4, 2, 2, 1}, step_y[7] = {8, 8, 8, 4, 4, 2, 2};
        std::string out;
        const int passes = interlaced ? 7 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const std::uint32_t x0 = interlaced ? start_x[pass] : 0, y0 = interlaced ? start_y[pass] : 0;
            const std::uint32_t dx = interlaced ? step_x[pass] : 1, dy = interlaced ? step_y[pass] : 1;
            if (x0 >= width || y0 >= height) continue;
            std::vector<unsigned char> previous;
            int filter = 0;
            for (std::uint32_t y = y0; y < height; y += dy) {
                const std::vector<unsigned char> row = packed_row(x0, dx, y);
                if (previous.empty()) previous.assign(row.size(), 0);
                out += static_cast<char>(filter);
                const std::size_t bpp = (png_samples_per_pixel(colour_type) * bit_depth + 7) / 8;
                for (std::size_t i = 0; i < row.size(); ++i) {
                    const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
                    int predictor = 0;
                    if (filter == 1) predictor = a;
                    if (filter == 2) predictor = b;
                    if (filter == 3) predictor = (a + b) / 2;
                    if (filter == 4) {
                        const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p,
                                  pc = p > c ? p - c : c - p;
                        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    }
                    out += static_cast<char>((row[i] - predictor) & 0xFF);
                }
                previous = row;
                filter = (filter + 1) % 5;
            }
        }
        return out;
    }

    // The signature and the header chunk alone.
    std::string header() const {
        std::string ihdr = be32(width) + be32(height);
        ihdr += {static_cast<char>(bit_depth), static_cast<char>(colour_type), 0, 0, static_cast<char>(interlaced)};
        return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr);
    }

    std::string bytes() const {
        std::string file = header() + before_data;
        if (!palette.empty()) file += png_chunk("PLTE", palette);
        if (!transparency.empty()) file += png_chunk("tRNS", transparency);
        const std::string raw = raw_data();
        std::vector<Bytef> compressed(compressBound(static_cast<uLong>(raw.size())));
        uLongf length = static_cast<uLongf>(compressed.size());
        compress2(compressed.data(), &length, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  6);
        const std::string stream(reinterpret_cast<const char*>(compressed.data()), length);
        const std::size_t piece = (stream.size() + data_chunks - 1) / data_chunks;
        for (std::size_t at = 0; at < stream.size(); at += piece) file += png_chunk("IDAT", stream.substr(at, piece));
        return file + png_chunk("IEND", "");
    }

private:
    std::vector<unsigned char> packed_row(std::uint32_t x0, std::uint32_t dx, std::uint32_t y) const {
        std::vector<unsigned char> row;
        const unsigned samples = png_samples_per_pixel(colour_type);
        const unsigned mask = bit_depth == 16 ? 0xFFFF : (1u << bit_depth) - 1;
        unsigned bits = 0, filled = 0;
        for (std::uint32_t x = x0; x < width; x += dx)
            for (unsigned s = 0; s < samples; ++s) {
                const unsigned v = sample(x, y, s) & mask;
                if (bit_depth == 16) {
                    row.push_back(static_cast<unsigned char>(v >> 8));
                    row.push_back(static_cast<unsigned char>(v & 0xFF));
                } else if (bit_depth == 8) {
                    row.push_back(static_cast<unsigned char>(v));
                } else {
                    bits = bits << bit_depth | v;
                    filled += static_cast<unsigned>(bit_depth);
                    if (filled == 8) {
                        row.push_back(static_cast<unsigned char>(bits));
                        bits = filled = 0;
                    }
                }
            }
        if (filled != 0) row.push_back(static_cast<unsigned char>(bits << (8 - filled)));
        return row;
    }
};

}  // namespace test_support
