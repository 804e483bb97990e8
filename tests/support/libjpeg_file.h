// JPEG files made by libjpeg itself, in memory, for fixtures.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace test_support {

// `adjust` changes the parameters after libjpeg's defaults; `fill_row(y, row)`
// gives row y, width * components bytes.
inline std::string libjpeg_file(int width, int height, int components, J_COLOR_SPACE input_space,
                                const std::function<void(jpeg_compress_struct&)>& adjust,
                                const std::function<void(int, unsigned char*)>& fill_row) {
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &data, &size);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = components;
    encoder.in_color_space = input_space;
    jpeg_set_defaults(&encoder);
    adjust(encoder);
    jpeg_start_compress(&encoder, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        fill_row(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::string file(reinterpret_cast<char*>(data), size);
    std::free(data);
    return file;
}

}  // namespace test_support
