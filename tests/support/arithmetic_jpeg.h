// Arithmetic-coded grey JPEG files made by libjpeg, for the decoding budget:
// a flat one, which packs into about a hundred bytes, and noise cut short,
// the dearest to decode that we know of. Once its data runs out, an
// arithmetic decoder goes on with zeros and the statistics it has learnt,
// so every block after the cut still costs what a block of noise costs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "tests/support/libjpeg_file.h"

namespace test_support {

inline std::string flat_arithmetic_jpeg(int side) {
    return libjpeg_file(
        side, side, 1, JCS_GRAYSCALE, [](jpeg_compress_struct& c) { c.arith_code = TRUE; },
        [side](int, unsigned char* row) { std::fill_n(row, side, 128); });
}

// `file` (of one scan) with the scan's data cut after `keep` bytes, then the end of image.
inline std::string with_scan_data_cut(const std::string& file, std::size_t keep) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
    std::size_t i = 2;
    while (i + 4 <= file.size() && byte(i) == 0xFF && byte(i + 1) != 0xDA) i += 2 + (byte(i + 2) << 8 | byte(i + 3));
    if (i + 4 > file.size()) return file;
    const std::size_t data = i + 2 + (byte(i + 2) << 8 | byte(i + 3));
    return file.substr(0, std::min(data + keep, file.size() - 2)) + "\xFF\xD9";
}

// A side x side image coded at quality 100, its data cut after `keep` bytes.
// Only the rows that the kept data covers are noise (noise at quality 100
// takes more than half a byte a pixel), which keeps large files quick to make.
inline std::string cut_short_arithmetic_noise(int side, std::size_t keep) {
    const int noise_rows = static_cast<int>(std::min<std::size_t>(side, 8 * (2 * keep / (8 * side) + 1)));
    unsigned state = 12345;
    return with_scan_data_cut(
        libjpeg_file(
            side, side, 1, JCS_GRAYSCALE,
            [](jpeg_compress_struct& c) {
                jpeg_set_quality(&c, 100, TRUE);
                c.arith_code = TRUE;
            },
            [&](int y, unsigned char* row) {
                for (int x = 0; x < side; ++x)
                    row[x] = y < noise_rows ? static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 23)
                                            : 128;
            }),
        keep);
}

}  // namespace test_support
