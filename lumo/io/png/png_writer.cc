// PNG output through libspng's progressive encoder: each row is filtered and
// compressed as it comes, and the compressed data goes to the stream as
// libspng completes its chunks.
#include <spng.h>

#include <memory>
#include <new>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/png/png_io.h"
#include "lumo/io/shared/ostream_sink.h"
#include "lumo/io/shared/row_count.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace PNG {

namespace {

struct context_free {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// libspng's writing callback. libspng is C: the sink keeps what the stream throws.
int write_to_sink(spng_ctx*, void* sink, void* data, std::size_t length) {
    return static_cast<ostream_sink*>(sink)->put(data, length) ? 0 : SPNG_IO_ERROR;
}

class png_out : public RowWriter {
public:
    png_out(std::ostream& out, ImageRef size, int channels)
        : sink(out), rows("PNG", size.y), row_bytes(static_cast<std::size_t>(size.x) * channels),
          context(spng_ctx_new(SPNG_CTX_ENCODER)) {
        if (!context) throw std::bad_alloc();
        // zlib level 3 with the Up filter on every row: a third of the time
        // of the defaults (which try every filter on every row) for a file
        // about as large on photos, so that a large marked image is written
        // in under a second.
        check(spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 3));
        check(spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP));
        check(spng_set_png_stream(context.get(), write_to_sink, &sink));
        spng_ihdr header = {};
        header.width = static_cast<std::uint32_t>(size.x);
        header.height = static_cast<std::uint32_t>(size.y);
        header.bit_depth = 8;
        header.color_type = channels == 1 ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR;
        // Refuses what PNG cannot hold, before anything is written.
        check(spng_set_ihdr(context.get(), &header));
        // Writes the signature and the header chunk; the end chunk follows
        // the last row.
        check(spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                                SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    }

    void write_rows(const unsigned char* data, std::size_t count) override {
        rows.take(count);
        for (std::size_t i = 0; i < count && !sink.failed(); ++i) {
            // The last row gives SPNG_EOI, once the end chunk is written.
            const int error = spng_encode_row(context.get(), data + i * row_bytes, row_bytes);
            check(error == SPNG_EOI ? 0 : error);
        }
    }

    void finish() override { rows.close(); }

private:
    // A failed stream is left for its owner to report (ostream_sink.h); one
    // that threw has its exception rethrown.
    void check(int error) {
        const bool coding_error = error != 0 && !sink.failed();
        if (coding_error || sink.threw()) rows.mark_failed();
        sink.rethrow_kept();
        if (coding_error) throw Exceptions::Image_IO::WriteError(std::string("PNG: ") + spng_strerror(error));
    }

    ostream_sink sink;
    RowCount rows;
    std::size_t row_bytes;
    std::unique_ptr<spng_ctx, context_free> context;
};

}  // namespace

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels) {
    if (size.x <= 0 || size.y <= 0)
        throw Exceptions::Image_IO::WriteError("PNG: an image of " + std::to_string(size.x) + " x " +
                                               std::to_string(size.y) + " pixels has no pixels to write");
    return std::unique_ptr<RowWriter>(new png_out(out, size, channels));
}

template <class T>
void writePNG(const BasicImage<T>& image, std::ostream& out) {
    write_all_rows(*open_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

template void writePNG<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writePNG<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace PNG
}  // namespace Lumo
