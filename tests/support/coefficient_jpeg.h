// Grey JPEG files whose quantised coefficients the caller sets, coded by
// libjpeg (quality 100, so a coefficient is its sample's transform): the
// dearest data of each kind for the decoding budget, which pixels cannot
// reach.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/libjpeg_file.h"

namespace test_support {

// `set_block(block)` fills each block, natural order, zero on entry;
// `adjust` sets the coding (arithmetic, progression) after the defaults.
inline std::string coefficient_jpeg(int side, const std::function<void(JCOEF*)>& set_block,
                                    const std::function<void(jpeg_compress_struct&)>& adjust) {
    const std::string base = libjpeg_file(
        side, side, 1, JCS_GRAYSCALE, [](jpeg_compress_struct& c) { jpeg_set_quality(&c, 100, TRUE); },
        [side](int, unsigned char* row) { std::fill_n(row, side, 128); });
    jpeg_decompress_struct decoder;
    jpeg_error_mgr decoder_errors;
    decoder.err = jpeg_std_error(&decoder_errors);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(base.data()), base.size());
    jpeg_read_header(&decoder, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&decoder);
    const jpeg_component_info& component = decoder.comp_info[0];
    for (JDIMENSION y = 0; y < component.height_in_blocks; ++y) {
        JBLOCKARRAY row = decoder.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&decoder), coefficients[0],
                                                         y, 1, TRUE);
        for (JDIMENSION x = 0; x < component.width_in_blocks; ++x) {
            std::fill_n(row[0][x], DCTSIZE2, 0);
            set_block(row[0][x]);
        }
    }
    jpeg_compress_struct encoder;
    jpeg_error_mgr encoder_errors;
    encoder.err = jpeg_std_error(&encoder_errors);
    jpeg_create_compress(&encoder);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &data, &size);
    jpeg_copy_critical_parameters(&decoder, &encoder);
    adjust(encoder);
    jpeg_write_coefficients(&encoder, coefficients);
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    std::string file(reinterpret_cast<char*>(data), size);
    std::free(data);
    return file;
}

// Every AC coefficient of every block at `magnitude`, of random sign: the
// most decisions, or (magnitude 1) the most decisions for each bit of data.
inline std::string dense_coefficient_jpeg(int side, int magnitude, bool arithmetic) {
    unsigned state = 12345;
    return coefficient_jpeg(
        side,
        [&](JCOEF* block) {
            for (int k = 1; k < DCTSIZE2; ++k)
                block[k] = static_cast<JCOEF>((((state = state * 1103515245u + 12345u) >> 23) & 1) ? magnitude
                                                                                                   : -magnitude);
        },
        [arithmetic](jpeg_compress_struct& c) {
            c.arith_code = arithmetic ? TRUE : FALSE;
            c.optimize_coding = arithmetic ? FALSE : TRUE;
        });
}

}  // namespace test_support
