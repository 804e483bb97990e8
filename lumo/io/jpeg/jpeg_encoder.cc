#include "lumo/io/jpeg/jpeg_encoder.h"

#include <csetjmp>

#include "lumo/exceptions.h"
#include "lumo/io/jpeg/jpeg_destination.h"
#include "lumo/io/jpeg/jpeg_error.h"

namespace Lumo {
namespace JPEG {

namespace {

// The functions that set a recovery point are plain: no object with a
// destructor lives in them, so libjpeg's jump back skips nothing. They return
// whether libjpeg succeeded and leave any throwing to their caller.

bool start_encoding(j_compress_ptr encoder, ostream_sink* sink, int width, int height, int channels,
                    const char* comment, unsigned comment_length, char* text) {
    std::jmp_buf recovery;
    encoder->client_data = &recovery;
    if (setjmp(recovery)) {
        format_error(reinterpret_cast<j_common_ptr>(encoder), text);
        encoder->client_data = nullptr;
        return false;
    }
    jpeg_create_compress(encoder);
    jpeg_ostream_dest::install(encoder, *sink);
    encoder->image_width = static_cast<JDIMENSION>(width);
    encoder->image_height = static_cast<JDIMENSION>(height);
    encoder->input_components = channels;
    encoder->in_color_space = channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(encoder);
    jpeg_set_quality(encoder, jpeg_quality, TRUE);
    // Full-resolution colour (4:4:4), so that one-pixel marks keep their hue.
    for (int c = 0; c < encoder->num_components; ++c)
        encoder->comp_info[c].h_samp_factor = encoder->comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(encoder, TRUE);
    jpeg_write_marker(encoder, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), comment_length);
    encoder->client_data = nullptr;
    return true;
}

bool encode_rows(j_compress_ptr encoder, const unsigned char* data, std::size_t rows, std::size_t row_bytes,
                 char* text) {
    std::jmp_buf recovery;
    encoder->client_data = &recovery;
    if (setjmp(recovery)) {
        format_error(reinterpret_cast<j_common_ptr>(encoder), text);
        encoder->client_data = nullptr;
        return false;
    }
    for (std::size_t i = 0; i < rows; ++i) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(data + i * row_bytes);
        jpeg_write_scanlines(encoder, &row, 1);
    }
    encoder->client_data = nullptr;
    return true;
}

bool finish_encoding(j_compress_ptr encoder, char* text) {
    std::jmp_buf recovery;
    encoder->client_data = &recovery;
    if (setjmp(recovery)) {
        format_error(reinterpret_cast<j_common_ptr>(encoder), text);
        encoder->client_data = nullptr;
        return false;
    }
    jpeg_finish_compress(encoder);
    encoder->client_data = nullptr;
    return true;
}

}  // namespace

jpeg_encoder::jpeg_encoder(std::ostream& out, int image_width, int image_height, int channels,
                           const std::string& comment)
    : width(image_width), height(image_height), channel_count(channels > 2 ? 3 : 1), encoder(), error_manager(),
      sink(out), rows("JPEG", image_height), finished(false) {
    encoder.err = init_error_manager(error_manager);
    char text[JMSG_LENGTH_MAX];
    if (!start_encoding(&encoder, &sink, width, height, channel_count, comment.data(),
                        static_cast<unsigned>(comment.size()), text)) {
        // The destructor does not run for a failed constructor.
        jpeg_destroy_compress(&encoder);
        throw Exceptions::Image_IO::WriteError(std::string("JPEG: ") + text);
    }
    if (sink.threw()) {
        jpeg_destroy_compress(&encoder);
        sink.rethrow_kept();
    }
}

jpeg_encoder::~jpeg_encoder() {
    // An unfinished compression is abandoned: what libjpeg still holds is
    // not written.
    if (!finished) jpeg_abort_compress(&encoder);
    jpeg_destroy_compress(&encoder);
}

void jpeg_encoder::check(bool succeeded, const char* text) {
    if (!succeeded || sink.threw()) rows.mark_failed();
    sink.rethrow_kept();
    if (!succeeded) throw Exceptions::Image_IO::WriteError(std::string("JPEG: ") + text);
}

void jpeg_encoder::write_rows(const unsigned char* data, std::size_t count) {
    rows.take(count);
    // A failed stream takes no more: the rows are not coded (ostream_sink.h).
    if (count == 0 || sink.failed()) return;
    char text[JMSG_LENGTH_MAX];
    const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channel_count);
    check(encode_rows(&encoder, data, count, row_bytes, text), text);
}

void jpeg_encoder::finish() {
    rows.close();
    if (sink.failed()) return;
    char text[JMSG_LENGTH_MAX];
    const bool succeeded = finish_encoding(&encoder, text);
    finished = succeeded;
    check(succeeded, text);
}

}  // namespace JPEG
}  // namespace Lumo
