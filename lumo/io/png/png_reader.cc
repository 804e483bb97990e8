#include "lumo/io/png/png_reader.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/shared/packed_indices.h"
#include "lumo/io/shared/stream_size.h"

namespace Lumo {
namespace PNG {
namespace Internal {

namespace {

using Exceptions::Image_IO::MalformedImage;

// Chunks other than the image data are held whole by libspng: a colour
// profile or text of some megabytes is usual, one of gigabytes is not.
const std::size_t chunk_size_limit = std::size_t(64) << 20;
const std::size_t chunk_cache_limit = std::size_t(128) << 20;
// An interlaced picture is decoded whole before its first row is handed out.
const unsigned long long interlaced_byte_limit = 1ULL << 30;
// Deflate turns one byte into at most 1032; with room for the zlib and chunk framing.
const unsigned long long inflate_ratio = 1100;
const unsigned long long inflate_allowance = 1 << 16;

[[noreturn]] void fail(int error) {
    if (error == SPNG_IO_EOF) throw MalformedImage("Error in PNG image: the file ends early");
    throw MalformedImage(std::string("Error in PNG image: ") + spng_strerror(error));
}

void check(int error) {
    if (error != 0) fail(error);
}

// libspng is C: nothing may unwind through it.
int read_stream(spng_ctx*, void* user, void* destination, std::size_t length) {
    std::istream& in = *static_cast<std::istream*>(user);
    try {
        in.read(static_cast<char*>(destination), static_cast<std::streamsize>(length));
        return static_cast<std::size_t>(in.gcount()) == length ? 0 : SPNG_IO_EOF;
    } catch (...) {
        return SPNG_IO_ERROR;
    }
}

std::string size_text(const spng_ihdr& header) {
    return std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels";
}

unsigned samples_per_pixel(unsigned colour_type) {
    switch (colour_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return 1;  // grey, palette
    }
}

}  // namespace

png_in::png_in(std::istream& in)
    : context(spng_ctx_new(0)), header(), format(SPNG_FMT_PNG), channel_count(1), two_byte(false),
      grey_alpha(false), indexed(false), palette(), decoded_row_bytes(0), row_bytes(0), next_row(0) {
    if (!context) throw std::bad_alloc();
    unsigned long long file_bytes = 0;
    const bool sized = stream_bytes_left(in, file_bytes);
    check(spng_set_png_stream(context.get(), read_stream, &in));
    check(spng_set_image_limits(context.get(), INT_MAX, INT_MAX));
    check(spng_set_chunk_limits(context.get(), chunk_size_limit, chunk_cache_limit));
    check(spng_get_ihdr(context.get(), &header));

    // A file that can tell its size is refused when even its best-compressed
    // data could not hold the rows it declares, before anything is allocated.
    const unsigned long long row_data_bytes =
        1 + (static_cast<unsigned long long>(header.width) * header.bit_depth * samples_per_pixel(header.color_type) + 7) / 8;
    if (sized && row_data_bytes * header.height > inflate_ratio * file_bytes + inflate_allowance)
        throw MalformedImage("PNG image of " + size_text(header) + " is too large for a file of " +
                             std::to_string(file_bytes) + " bytes");

    switch (header.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (header.bit_depth <= 8) format = SPNG_FMT_G8;  // scaled to 8 bits
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: grey_alpha = true; break;
        case SPNG_COLOR_TYPE_INDEXED:
            indexed = true;
            channel_count = 3;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR: channel_count = 3; break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: channel_count = 4; break;
        default: break;  // libspng has refused any other type
    }
    two_byte = header.bit_depth == 16;

    std::size_t image_bytes = 0;
    check(spng_decoded_image_size(context.get(), format, &image_bytes));
    decoded_row_bytes = image_bytes / header.height;
    row_bytes = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(channel_count) * (two_byte ? 2 : 1);
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    if (!interlaced) check(spng_decode_image(context.get(), nullptr, 0, format, SPNG_DECODE_PROGRESSIVE));
    // The indices are looked up here, so that one past the palette is refused
    // rather than made black.
    if (indexed) {
        check(spng_get_plte(context.get(), &palette));
        indices.reset(new unsigned char[header.width]);
    }

    if (interlaced) {
        if (image_bytes > interlaced_byte_limit)
            throw MalformedImage("Interlaced PNG image of " + size_text(header) + " needs " +
                                 std::to_string(image_bytes) + " bytes to decode, more than the " +
                                 std::to_string(interlaced_byte_limit) + " allowed");
        // Zeroed, as libspng merges pixels of under 8 bits into it; fresh zero
        // pages cost nothing until written.
        whole.reset(static_cast<unsigned char*>(std::calloc(image_bytes, 1)));
        if (!whole) throw std::bad_alloc();
    } else if (grey_alpha || indexed) {
        row.reset(new unsigned char[decoded_row_bytes]);
    }
}

void png_in::convert_row(const unsigned char* from, unsigned char* to) {
    if (grey_alpha) {
        // Keeps the grey sample of each pair.
        const std::size_t sample = two_byte ? 2 : 1;
        for (std::uint32_t x = 0; x < header.width; ++x, from += 2 * sample, to += sample) std::memcpy(to, from, sample);
    } else if (indexed) {
        const int width = static_cast<int>(header.width);
        unpack_indices(from, width, header.bit_depth, indices.get());
        for (int x = 0; x < width; ++x, to += 3) {
            const unsigned index = indices[x];
            if (index >= palette.n_entries)
                throw MalformedImage("Error in PNG image: pixel index " + std::to_string(index) +
                                     " is past the palette of " + std::to_string(palette.n_entries) + " colours");
            to[0] = palette.entries[index].red;
            to[1] = palette.entries[index].green;
            to[2] = palette.entries[index].blue;
        }
    } else {
        std::memcpy(to, from, row_bytes);
    }
}

void png_in::decode_next_row(unsigned char* to) {
    const int error = spng_decode_row(context.get(), to, decoded_row_bytes);
    // The last row reports the end of the image.
    if (error != 0 && error != SPNG_EOI) fail(error);
}

void png_in::decode_interlaced() {
    std::size_t image_bytes = 0;
    check(spng_decoded_image_size(context.get(), format, &image_bytes));
    check(spng_decode_image(context.get(), whole.get(), image_bytes, format, 0));
}

void png_in::read_rows(unsigned char* data, unsigned long rows) {
    if (rows > header.height - next_row)
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    if (whole && next_row == 0) decode_interlaced();
    for (unsigned long r = 0; r < rows; ++r, ++next_row, data += row_bytes) {
        if (whole) {
            convert_row(whole.get() + next_row * decoded_row_bytes, data);
        } else if (row) {
            decode_next_row(row.get());
            convert_row(row.get(), data);
        } else {
            decode_next_row(data);
        }
    }
}

void png_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (two_byte) throw Exceptions::Image_IO::ReadTypeMismatch(false);
    read_rows(data, rows);
}

void png_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    if (!two_byte) throw Exceptions::Image_IO::ReadTypeMismatch(true);
    read_rows(reinterpret_cast<unsigned char*>(data), rows);
}

}  // namespace Internal
}  // namespace PNG
}  // namespace Lumo
