#include "lumo/io/png/png_io.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "lumo/exceptions.h"
#include "lumo/io/png/png_reader.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace PNG {

namespace {

struct context_free {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check(int error) {
    if (error != 0) throw Exceptions::Image_IO::WriteError(std::string("PNG: ") + spng_strerror(error));
}

}  // namespace

std::unique_ptr<RowSource> open_reader(std::istream& in) { return std::unique_ptr<RowSource>(new Internal::png_in(in)); }

template <class T>
void writePNG(const BasicImage<T>& image, std::ostream& out) {
    const bool grey = std::is_same<T, unsigned char>::value;
    const ImageRef size = image.size();
    if (size.x <= 0 || size.y <= 0)
        throw Exceptions::Image_IO::WriteError("PNG: an image of " + std::to_string(size.x) + " x " +
                                               std::to_string(size.y) + " pixels has no pixels to write");
    std::unique_ptr<spng_ctx, context_free> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) throw std::bad_alloc();
    // Made in memory and written whole, as the other compressed formats are:
    // a failing stream is then reported by the stream's owner, with its cause.
    check(spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1));
    // zlib level 3 with the Up filter on every row: a third of the time of
    // the defaults (which try every filter on every row) for a file about as
    // large on photos, so that a large marked image is written in under a
    // second.
    check(spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 3));
    check(spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP));
    spng_ihdr header = {};
    header.width = static_cast<std::uint32_t>(size.x);
    header.height = static_cast<std::uint32_t>(size.y);
    header.bit_depth = 8;
    header.color_type = grey ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR;
    check(spng_set_ihdr(context.get(), &header));
    // Rows are contiguous, top row first, as PNG stores them.
    const std::size_t bytes = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * (grey ? 1 : 3);
    check(spng_encode_image(context.get(), image.data(), bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
    std::size_t length = 0;
    int error = 0;
    std::unique_ptr<void, void (*)(void*)> png(spng_get_png_buffer(context.get(), &length, &error), std::free);
    check(error);
    out.write(static_cast<const char*>(png.get()), static_cast<std::streamsize>(length));
}

template void writePNG<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writePNG<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace PNG
}  // namespace Lumo
