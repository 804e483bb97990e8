// The samples a format's reader gives for a file, alpha dropped, with the
// layout they came in: what the format tests compare with a reference
// decoder's output read back through our PNM reader.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lumo/io/image_io.h"

namespace test_support {

struct Samples {
    int channels = 0;  // 1 or 3
    bool two_byte = false;
    int width = 0, height = 0;
    std::vector<unsigned> values;

    bool operator==(const Samples& o) const {
        return width == o.width && height == o.height && channels == o.channels && two_byte == o.two_byte &&
               values == o.values;
    }
};

inline Samples decode(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::unique_ptr<Lumo::RowSource> reader = Lumo::open_image_reader(in);
    Samples s;
    s.width = reader->x_size();
    s.height = reader->y_size();
    s.two_byte = reader->is_2_byte();
    const int channels = reader->channels();
    s.channels = channels == 1 ? 1 : 3;
    const std::size_t row = static_cast<std::size_t>(s.width) * channels;
    std::vector<unsigned char> bytes(row);
    std::vector<unsigned short> shorts(row);
    for (int y = 0; y < s.height; ++y) {
        if (s.two_byte)
            reader->read_pixel_lines(shorts.data(), 1);
        else
            reader->read_pixel_lines(bytes.data(), 1);
        for (std::size_t i = 0; i < row; ++i)
            if (static_cast<int>(i % channels) < s.channels) s.values.push_back(s.two_byte ? shorts[i] : bytes[i]);
    }
    return s;
}

}  // namespace test_support
