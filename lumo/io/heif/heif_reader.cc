/*
 * Decodes a HEIF file's primary image and hands it out as RGB rows, top first. The constructor
 * loads the file and checks size and bit depth from the image handle alone; row() calls decode()
 * once, when the first row is wanted. From then on only the decoded image is kept, and both
 * read_pixel_lines() overloads copy from its plane, advancing the shared next_row.
 */
#include "lumo/io/heif/heif_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/shared/pixel_budget.h"
#include "lumo/io/shared/whole_input.h"

namespace Lumo {
namespace HEIF {
namespace Internal {

namespace {

using Exceptions::Image_IO::MalformedImage;

[[noreturn]] void fail(const std::string& text) { throw MalformedImage("Error in HEIF image: " + text); }

void check(const heif_error& error) {
    // libheif reports its security limits (a declared size past them) as an
    // allocation error too: every error is the file's.
    if (error.code == heif_error_Ok) return;
    // The message may be null or end in line breaks; if nothing is left of it, the error code is
    // reported instead.
    std::string text = error.message ? error.message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    fail(text.empty() ? "libheif error " + std::to_string(error.code) : text);
}

}  // namespace

heif_in::heif_in(std::istream& in, const ReadLimits& limits) : context(heif_context_alloc()) {
    if (!context) throw std::bad_alloc();
    if (!read_whole_input(in, limits.held_input_bytes, file))
        fail("the input is larger than the " + std::to_string(limits.held_input_bytes) + " bytes a reader may hold");
    // The context keeps pointing into file, so file must not be changed or freed while the context
    // lives.
    check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr));
    heif_image_handle* primary = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &primary));
    handle.reset(primary);
    width = heif_image_handle_get_width(handle.get());
    height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) fail("bad image size");
    const int luma_bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    // Shallower depths, and the negative value libheif gives for an undefined one, count as 8,
    // which selects the one-byte path.
    bits = luma_bits > 8 ? luma_bits : 8;
    if (bits > 16) fail("samples of " + std::to_string(bits) + " bits are not supported");
    // Coded pictures of any size can be flat and tiny; the decoder holds
    // its planes and the picture it hands out, so a pixel counts twice.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Two int sides multiply to less than 2^62, so doubling the product still fits in 64 bits.
    if (!within_pixel_budget(2 * pixels, file.size(), limits.allowance_scale))
        fail("an image of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is too large for a file of " + std::to_string(file.size()) + " bytes");
}

void heif_in::decode() {
    heif_image* decoded = nullptr;
    const heif_chroma chroma = bits > 8 ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB;
    check(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, nullptr));
    image.reset(decoded);
    // Rows are copied by the declared width and height, so a smaller picture would be read past
    // its end.
    if (heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != height)
        fail("the decoded picture's size differs from the one the file declares");
    // The plane belongs to image, which therefore has to live as long as rows are read.
    pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels) fail("the decoder gave no picture");
    // The context goes before the file bytes it refers to. The decoded image does not depend on
    // either.
    handle.reset();
    context.reset();
    std::vector<unsigned char>().swap(file);
}

// A request for the wrong sample size throws before any decoding is done.
const unsigned char* heif_in::row(int y, bool two_byte) {
    if (two_byte != is_2_byte()) throw Exceptions::Image_IO::ReadTypeMismatch(two_byte);
    if (!image) decode();
    // Rows lie stride bytes apart, which may be more than the pixels take.
    return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
}

void heif_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (rows > static_cast<unsigned long>(height - next_row))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    for (unsigned long r = 0; r < rows; ++r, ++next_row) std::memcpy(data + r * row_bytes, row(next_row, false), row_bytes);
}

// Samples of 9 to 16 bits, little-endian in 16, scaled to the full 16 bits
// as round(v * 65535 / (2^bits - 1)), so they reduce as any 16-bit sample.
void heif_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    if (rows > static_cast<unsigned long>(height - next_row))
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
    // The largest sample value: 1023 for 10 bits.
    const std::uint32_t top = (std::uint32_t(1) << bits) - 1;
    const std::size_t samples = 3 * static_cast<std::size_t>(width);
    for (unsigned long r = 0; r < rows; ++r, ++next_row) {
        const unsigned char* in = row(next_row, true);
        unsigned short* out = data + r * samples;
        for (std::size_t i = 0; i < samples; ++i) {
            // Values above top are clamped, so the scaled result cannot exceed 65535.
            const std::uint32_t v = std::min<std::uint32_t>(in[2 * i] | in[2 * i + 1] << 8, top);
            // Adding top / 2 rounds to nearest: at 10 bits, 512 gives (33553920 + 511) / 1023 =
            // 32800. The largest sum, 65535 * 65535 + 32767, still fits in 32 bits.
            out[i] = static_cast<unsigned short>((v * 65535u + top / 2) / top);
        }
    }
}

}  // namespace Internal
}  // namespace HEIF
}  // namespace Lumo
