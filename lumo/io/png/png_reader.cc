#include "lumo/io/png/png_reader.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/png/png_limits.h"
#include "lumo/io/shared/checked_size.h"
#include "lumo/io/shared/packed_indices.h"
#include "lumo/io/shared/stream_size.h"
#include "lumo/warnings.h"

namespace Lumo {
namespace PNG {
namespace Internal {

namespace {

using Exceptions::Image_IO::MalformedImage;

// Chunks other than the image data are held whole by libspng: a colour
// profile or text of some megabytes is usual, one of gigabytes is not.
const std::size_t chunk_size_limit = std::size_t(64) << 20;
const std::size_t chunk_cache_limit = std::size_t(128) << 20;
// Deflate turns one byte into at most 1032; with room for the zlib and chunk framing.
const std::uint64_t inflate_ratio = 1100;
const std::uint64_t inflate_allowance = 1 << 16;

const char error_prefix[] = "Error in PNG image: ";

std::string error_text(int error) {
    return error == SPNG_IO_EOF ? "the file ends early" : spng_strerror(error);
}

[[noreturn]] void fail(int error) { throw MalformedImage(error_prefix + error_text(error)); }

void check(int error) {
    if (error != 0) fail(error);
}

// libspng is C: nothing may unwind through it.
int read_stream(spng_ctx*, void* user, void* destination, std::size_t length) {
    auto& input = *static_cast<counted_input*>(user);
    try {
        input.stream->read(static_cast<char*>(destination), static_cast<std::streamsize>(length));
        const std::size_t got = static_cast<std::size_t>(input.stream->gcount());
        input.bytes_read += got;
        return got == length ? 0 : SPNG_IO_EOF;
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

bool interlaced(const spng_ihdr& header) { return header.interlace_method != SPNG_INTERLACE_NONE; }

// The bytes of a pixel as libspng decodes it (grey below 8 bits as 8) or as
// the reader hands it out (a palette index as RGB), whichever is more.
std::uint64_t work_pixel_bytes(const spng_ihdr& header) {
    const std::uint64_t sample_bytes = header.bit_depth == 16 ? 2 : 1;
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) return 3;
    return samples_per_pixel(header.color_type) * sample_bytes;
}

}  // namespace

png_in::png_in(std::istream& in, const ReadLimits& limits)
    : input{&in, 0}, context(spng_ctx_new(0)), header(), format(SPNG_FMT_PNG), channel_count(1), two_byte(false),
      grey_alpha(false), indexed(false), palette(), decoded_row_bytes(0), row_bytes(0), next_row(0), sized(false),
      allowance_scale(limits.allowance_scale), work_done(0) {
    if (!context) throw std::bad_alloc();
    unsigned long long file_bytes = 0;
    sized = stream_bytes_left(in, file_bytes);
    check(spng_set_png_stream(context.get(), read_stream, &input));
    check(spng_set_image_limits(context.get(), INT_MAX, INT_MAX));
    check(spng_set_chunk_limits(context.get(), chunk_size_limit, chunk_cache_limit));
    check(spng_get_ihdr(context.get(), &header));
    if (sized) check_budget(file_bytes, limits);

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
    // An interlaced picture is held whole: a file's size buys it, and a
    // stream of unknown size, like any input held because it cannot be read
    // in order, is held up to the caller's limit (its rows are made as they
    // are written, and stay within what the bytes read allow,
    // charge_picture_memory).
    if (interlaced(header) && (sized ? !within_whole_picture_budget(image_bytes, file_bytes, allowance_scale)
                                     : image_bytes > limits.held_input_bytes))
        throw MalformedImage("Interlaced PNG image of " + size_text(header) + " needs " + std::to_string(image_bytes) +
                             " bytes to decode whole, more than " +
                             (sized ? "a file of " + std::to_string(file_bytes) + " bytes allows"
                                    : "the " + std::to_string(limits.held_input_bytes) +
                                          " a pipe or terminal may hold"));
    check(spng_decode_image(context.get(), nullptr, 0, format, SPNG_DECODE_PROGRESSIVE));
    // The indices are looked up here, so that one past the palette is refused
    // rather than made black.
    if (indexed) {
        check(spng_get_plte(context.get(), &palette));
        indices.reset(new unsigned char[header.width]);
    }

    if (interlaced(header)) {
        // libspng merges packed pixels of under 8 bits into their bytes, so
        // those rows start zeroed; the passes write every other pixel whole.
        whole = picture_rows(decoded_row_bytes, header.height, format == SPNG_FMT_PNG && header.bit_depth < 8);
    } else if (grey_alpha || indexed) {
        row.reset(new unsigned char[decoded_row_bytes]);
    }
}

void png_in::check_budget(std::uint64_t file_bytes, const ReadLimits& limits) const {
    // Even the best-compressed data cannot hold more rows than deflate's
    // ratio allows; a saturated product fails this as it should.
    const std::uint64_t row_data_bytes =
        1 + (static_cast<std::uint64_t>(header.width) * header.bit_depth * samples_per_pixel(header.color_type) + 7) / 8;
    if (saturated_product({row_data_bytes, header.height}) > inflate_ratio * file_bytes + inflate_allowance)
        throw MalformedImage("PNG image of " + size_text(header) + " is too large for a file of " +
                             std::to_string(file_bytes) + " bytes");
    const std::uint64_t pixel_bytes = work_pixel_bytes(header);
    const std::uint64_t work = interlaced(header)
                                   ? interlaced_work(header.width, header.height, pixel_bytes)
                                   : decoding_work(static_cast<std::uint64_t>(header.width) * header.height,
                                                   pixel_bytes, header.height);
    if (!within_work_budget(work, file_bytes, limits.allowance_scale))
        throw MalformedImage("PNG image of " + size_text(header) + " needs more decoding than a file of " +
                             std::to_string(file_bytes) + " bytes allows");
}

void png_in::charge_row(std::uint64_t pixels) {
    if (sized) return;
    work_done += decoding_work(pixels, work_pixel_bytes(header), 1);
    if (!within_work_budget(work_done, input.bytes_read, allowance_scale))
        throw MalformedImage("PNG image of " + size_text(header) + " needs more decoding than the " +
                             std::to_string(input.bytes_read) + " bytes read so far allow");
}

void png_in::charge_picture_memory() {
    if (sized) return;
    if (!within_whole_picture_budget(whole.bytes_held(), input.bytes_read, allowance_scale))
        throw MalformedImage("Interlaced PNG image of " + size_text(header) + " needs more memory to decode whole than the " +
                             std::to_string(input.bytes_read) + " bytes read so far allow");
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
    charge_row(header.width);
    const int error = spng_decode_row(context.get(), to, decoded_row_bytes);
    // The last row reports the end of the image.
    if (error != 0 && error != SPNG_EOI) fail(error);
}

void png_in::decode_interlaced() {
    // Pass by pass, each row merged into its place in the picture.
    for (;;) {
        spng_row_info info;
        const int got = spng_get_row_info(context.get(), &info);
        if (got == SPNG_EOI) return;
        check(got);
        if (info.row_num >= header.height) fail(SPNG_EINTERNAL);
        charge_row(interlaced_pass(header.width, header.height, info.pass).columns);
        unsigned char* const to = whole.row(info.row_num);
        charge_picture_memory();
        const int error = spng_decode_row(context.get(), to, decoded_row_bytes);
        if (error == SPNG_EOI) return;
        check(error);
    }
}

void png_in::read_trailer() {
    const int error = spng_decode_chunks(context.get());
    if (error == 0) return;
    const std::string text = "PNG image: " +
                             (error == SPNG_IO_EOF ? std::string("the file ends before its end chunk")
                                                   : "past the last row: " + error_text(error));
    report_warning(text.c_str());
}

void png_in::read_rows(unsigned char* data, unsigned long rows) {
    if (rows > header.height - next_row)
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    if (rows == 0) return;
    if (!whole.empty() && next_row == 0) {
        decode_interlaced();
        read_trailer();
    }
    for (unsigned long r = 0; r < rows; ++r, ++next_row, data += row_bytes) {
        if (!whole.empty()) {
            convert_row(whole.row(next_row), data);
        } else if (row) {
            decode_next_row(row.get());
            convert_row(row.get(), data);
        } else {
            decode_next_row(data);
        }
    }
    if (whole.empty() && next_row == header.height) read_trailer();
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
