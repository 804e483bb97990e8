// JPEG files made and decoded by libjpeg itself, in memory: fixtures, and
// the reference the library's reader is compared with.
#pragma once

#include <csetjmp>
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

namespace libjpeg_detail {
struct quiet_errors {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};
inline void jump_back(j_common_ptr object) {
    std::longjmp(reinterpret_cast<quiet_errors*>(object->err)->recovery, 1);
}
inline void no_message(j_common_ptr, int) {}
}  // namespace libjpeg_detail

// Decodes `file` with libjpeg, without messages: each output row goes where
// `row_for(decoder)` says (the row's index is decoder.output_scanline; the
// output size is known from the first call on). False if libjpeg gives up.
// Nothing with a destructor lives in this frame, which libjpeg's error
// jumps back to.
inline bool libjpeg_decode(const std::string& file,
                           const std::function<unsigned char*(const jpeg_decompress_struct&)>& row_for) {
    jpeg_decompress_struct decoder;
    libjpeg_detail::quiet_errors errors;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = libjpeg_detail::jump_back;
    errors.manager.emit_message = libjpeg_detail::no_message;
    jpeg_create_decompress(&decoder);
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&decoder, TRUE);
    jpeg_start_decompress(&decoder);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = row_for(decoder);
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return true;
}

}  // namespace test_support
