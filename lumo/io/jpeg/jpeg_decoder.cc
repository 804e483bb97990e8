#include "lumo/io/jpeg/jpeg_decoder.h"

#include <climits>
#include <csetjmp>
#include <string>

#include <jerror.h>

#include "lumo/exceptions.h"
#include "lumo/io/jpeg/jpeg_error.h"
#include "lumo/io/jpeg/jpeg_source.h"
#include "lumo/io/shared/reader_limits.h"

namespace Lumo {
namespace JPEG {

namespace {

// The functions that set a recovery point are plain: no object with a
// destructor lives in them, so libjpeg's jump back skips nothing. They report
// the outcome and leave any throwing to their caller.
enum class Outcome { done, error, unsupported_colour };

const std::string error_prefix = "Error in JPEG image: ";

// Called by libjpeg at least once per row group and per scan: refuses files
// whose decoding would cost far more than their data can justify.
void check_work(j_common_ptr object) {
    j_decompress_ptr decoder = reinterpret_cast<j_decompress_ptr>(object);
    work_monitor* monitor = reinterpret_cast<work_monitor*>(decoder->progress);
    if (decoder->input_scan_number > max_scans) raise_refusal(object, TOO_MANY_SCANS, max_scans);
    if (decoder->input_scan_number != monitor->counted_scan) {
        monitor->counted_scan = decoder->input_scan_number;
        for (int i = 0; i < decoder->comps_in_scan; ++i)
            monitor->block_visits += static_cast<long long>(decoder->cur_comp_info[i]->width_in_blocks) *
                                     decoder->cur_comp_info[i]->height_in_blocks;
        if (monitor->block_visits > max_block_visits)
            raise_refusal(object, TOO_MUCH_WORK, static_cast<int>(max_block_visits / 1000000));
    }
    const long long pixels = static_cast<long long>(decoder->output_scanline) * decoder->output_width;
    const unsigned long long bytes = reinterpret_cast<jpeg_istream_src*>(decoder->src)->bytes_read;
    const long long per_byte = decoder->arith_code         ? max_arithmetic_pixels_per_byte
                               : decoder->progressive_mode ? max_progressive_pixels_per_byte
                                                           : max_pixels_per_byte;
    const long long free = decoder->arith_code ? free_arithmetic_pixels : free_pixels;
    if (pixels > free && static_cast<unsigned long long>(pixels) > bytes * per_byte)
        raise_refusal(object, DATA_TOO_SHORT, static_cast<int>(decoder->output_width),
                      static_cast<int>(decoder->output_height));
}

const char* colour_space_name(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE: return "greyscale";
        case JCS_RGB: return "RGB";
        case JCS_YCbCr: return "YCbCr";
        case JCS_CMYK: return "CMYK";
        case JCS_YCCK: return "YCCK";
        default: return "unknown";
    }
}

Outcome start_decoding(j_decompress_ptr decoder, work_monitor* monitor, std::istream* in, char* text) {
    std::jmp_buf recovery;
    decoder->client_data = &recovery;
    if (setjmp(recovery)) {
        // libjpeg has no backing store here, so this is our memory limit.
        if (decoder->err->msg_code == JERR_NO_BACKING_STORE) {
            decoder->err->msg_code = MEMORY_LIMIT;
            decoder->err->msg_parm.i[0] = static_cast<int>(max_decoder_memory / (1024 * 1024));
        }
        format_error(reinterpret_cast<j_common_ptr>(decoder), text);
        decoder->client_data = nullptr;
        return Outcome::error;
    }
    jpeg_create_decompress(decoder);
    decoder->mem->max_memory_to_use = max_decoder_memory;
    monitor->manager.progress_monitor = check_work;
    monitor->block_visits = 0;
    monitor->counted_scan = 0;
    decoder->progress = &monitor->manager;
    jpeg_istream_src::install(decoder, *in);
    jpeg_read_header(decoder, TRUE);
    jpeg_calc_output_dimensions(decoder);
    // Refused before libjpeg allocates anything for the image: the grey image
    // and its row arithmetic use int (bands of rows have no such bound).
    if (static_cast<long long>(decoder->output_width) * decoder->output_height > INT_MAX && whole_image_reading())
        raise_refusal(reinterpret_cast<j_common_ptr>(decoder), IMAGE_TOO_LARGE,
                      static_cast<int>(decoder->output_width), static_cast<int>(decoder->output_height));
    if (decoder->out_color_components != 1 && decoder->out_color_components != 3) {
        std::snprintf(text, JMSG_LENGTH_MAX, "%s colour space (%d channels)",
                      colour_space_name(decoder->jpeg_color_space), decoder->out_color_components);
        decoder->client_data = nullptr;
        return Outcome::unsupported_colour;
    }
    jpeg_start_decompress(decoder);
    decoder->client_data = nullptr;
    return Outcome::done;
}

Outcome decode_rows(j_decompress_ptr decoder, unsigned char* data, unsigned long rows, unsigned long row_bytes,
                    char* text) {
    std::jmp_buf recovery;
    decoder->client_data = &recovery;
    if (setjmp(recovery)) {
        format_error(reinterpret_cast<j_common_ptr>(decoder), text);
        decoder->client_data = nullptr;
        return Outcome::error;
    }
    for (unsigned long i = 0; i < rows; ++i) {
        JSAMPROW row = data + i * row_bytes;
        jpeg_read_scanlines(decoder, &row, 1);
    }
    decoder->client_data = nullptr;
    return Outcome::done;
}

// An error here comes after the last row (a bad marker before the end of the
// image); the pixels are complete, so it is ignored.
bool finish_decoding(j_decompress_ptr decoder) {
    std::jmp_buf recovery;
    decoder->client_data = &recovery;
    if (setjmp(recovery)) {
        decoder->client_data = nullptr;
        return false;
    }
    jpeg_finish_decompress(decoder);
    decoder->client_data = nullptr;
    return true;
}

}  // namespace

jpeg_in::jpeg_in(std::istream& in)
    : width(0), height(0), channel_count(0), decoder(), error_manager(), stream(in), scan_monitor(),
      lines_read(0), failed(false) {
    decoder.err = init_error_manager(error_manager);
    char text[JMSG_LENGTH_MAX];
    const Outcome outcome = start_decoding(&decoder, &scan_monitor, &stream, text);
    if (outcome != Outcome::done) {
        // The destructor does not run for a failed constructor.
        jpeg_destroy_decompress(&decoder);
        if (outcome == Outcome::unsupported_colour) throw Exceptions::Image_IO::UnsupportedImageSubType("JPEG", text);
        throw Exceptions::Image_IO::MalformedImage(error_prefix + text);
    }
    width = static_cast<int>(decoder.output_width);
    height = static_cast<int>(decoder.output_height);
    channel_count = decoder.out_color_components;
}

jpeg_in::~jpeg_in() {
    // Finishing a decompression that lacks rows is itself an error, so an
    // unfinished one is abandoned instead.
    const bool complete = !failed && lines_read >= static_cast<unsigned long>(height);
    if (!complete || !finish_decoding(&decoder)) jpeg_abort_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
}

void jpeg_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (rows == 0) return;
    char text[JMSG_LENGTH_MAX];
    const unsigned long row_bytes = static_cast<unsigned long>(width) * static_cast<unsigned long>(channel_count);
    if (decode_rows(&decoder, data, rows, row_bytes, text) != Outcome::done) {
        failed = true;
        throw Exceptions::Image_IO::MalformedImage(error_prefix + text);
    }
    lines_read += rows;
}

}  // namespace JPEG
}  // namespace Lumo
