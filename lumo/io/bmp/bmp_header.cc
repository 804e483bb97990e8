#include "lumo/io/bmp/bmp_header.h"

#include <climits>
#include <cstdint>

#include "lumo/exceptions.h"

namespace Lumo {
namespace BMP {

namespace Internal {
void fail(const std::string& text) { throw Exceptions::Image_IO::MalformedImage(text); }
}  // namespace Internal

using Internal::fail;

namespace {

const unsigned file_header_size = 14;
const unsigned core_info_size = 40;
const unsigned longest_info_size = 124;

// Multi-byte fields are little-endian whatever the machine's byte order.
std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t get_s32(const unsigned char* p) {
    const std::uint32_t u = get_u32(p);
    return u <= INT32_MAX ? static_cast<std::int32_t>(u) : -static_cast<std::int32_t>(~u) - 1;
}
unsigned get_u16(const unsigned char* p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

void put_u32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_u16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void read_header_bytes(std::istream& in, unsigned char* to, unsigned count) {
    in.read(reinterpret_cast<char*>(to), count);
    if (in.gcount() != static_cast<std::streamsize>(count)) fail("BMP file ends inside its header");
}

// The information headers in use all begin with the 40-byte layout; the
// longer ones only add fields (colour masks and colour space) that an
// uncompressed 8- or 24-bit bitmap does not need.
bool known_info_size(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

std::string size_text(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

BMPHeader read_bmp_header(std::istream& in) {
    unsigned char file_header[file_header_size + 4];
    in.read(reinterpret_cast<char*>(file_header), 2);
    const std::streamsize got = in.gcount();
    if ((got >= 1 && file_header[0] != 'B') || (got == 2 && file_header[1] != 'M'))
        fail("BMP files must start with 'BM'");
    if (got != 2) fail("BMP file ends inside its header");

    // The rest of the file header and the size of the information header.
    read_header_bytes(in, file_header + 2, file_header_size + 4 - 2);
    const std::uint32_t data_offset = get_u32(file_header + 10);
    const std::uint32_t info_size = get_u32(file_header + 14);
    if (!known_info_size(info_size))
        fail("Unknown BMP information header size " + std::to_string(info_size));

    unsigned char info[longest_info_size];
    read_header_bytes(in, info + 4, info_size - 4);
    const std::int32_t width = get_s32(info + 4);
    const std::int32_t height = get_s32(info + 8);
    const unsigned bits_per_pixel = get_u16(info + 14);
    const std::uint32_t compression = get_u32(info + 16);
    const std::uint32_t colours_used = get_u32(info + 32);

    // Only uncompressed palette (8-bit) and true-colour (24-bit) files are read.
    if (compression != 0 || (bits_per_pixel != 8 && bits_per_pixel != 24))
        throw Exceptions::Image_IO::UnsupportedImageType();

    // INT_MIN has no positive counterpart, so it cannot be a row count.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        fail("Bad BMP image size " + size_text(width, height));

    BMPHeader header;
    header.width = width;
    header.rows = height < 0 ? -height : height;
    header.top_down = height < 0;
    header.channels = bits_per_pixel == 8 ? 1 : 3;

    // Rows are padded to a multiple of 4 bytes. The whole pixel data must fit
    // the int sizes of the image and of single reads; checking it here, in 64
    // bits, keeps every later size computation free of overflow.
    const unsigned long long row_bytes = static_cast<unsigned long long>(width) * header.channels;
    const unsigned long long stride = (row_bytes + 3) / 4 * 4;
    const unsigned long long data_bytes = stride * static_cast<unsigned long long>(header.rows);
    if (data_bytes > INT_MAX) fail("BMP image too large: " + size_text(width, header.rows));
    header.stride = static_cast<unsigned long>(stride);

    // A palette of 0 colours means the full 256; 24-bit files may carry an
    // optional palette for display on palette devices, which we skip.
    if (header.channels == 1) {
        if (colours_used > 256) fail("BMP palette of " + std::to_string(colours_used) + " colours is too long");
        header.palette_entries = colours_used == 0 ? 256 : static_cast<int>(colours_used);
    } else {
        header.palette_entries = 0;
    }

    // The rows are reached by reading forward (the stream may be a pipe), so
    // they must start after the headers and the palette.
    const unsigned long long palette_end = file_header_size + info_size + 4ULL * header.palette_entries;
    if (data_offset < palette_end)
        fail("BMP pixel data offset " + std::to_string(data_offset) + " points into the headers or palette");
    header.gap = data_offset - palette_end;
    header.remaining_bytes = 4ULL * header.palette_entries + header.gap + data_bytes;
    return header;
}

void write_bmp_header(int width, int height, int channels, std::ostream& out) {
    // Computed in 64 bits; the fields keep their low 32 bits.
    unsigned long long row_size = static_cast<unsigned long long>(width) * channels;
    if (row_size % 4 != 0) row_size = (row_size & ~3ULL) + 4;
    const unsigned long long image_size = static_cast<unsigned long long>(height) * row_size;
    const std::uint32_t offset = file_header_size + core_info_size + (channels == 1 ? 1024 : 0);

    out.write("BM", 2);

    // Offsets 2 to 53 of the file; unnamed fields stay 0.
    unsigned char block[file_header_size + core_info_size - 2] = {};
    auto at = [&block](unsigned file_offset) { return block + (file_offset - 2); };
    put_u32(at(2), static_cast<std::uint32_t>(offset + image_size));
    put_u32(at(10), offset);
    put_u32(at(14), core_info_size);
    put_u32(at(18), static_cast<std::uint32_t>(width));
    put_u32(at(22), static_cast<std::uint32_t>(height));
    put_u16(at(26), 1);
    put_u16(at(28), static_cast<unsigned>(8 * channels));
    put_u32(at(34), static_cast<std::uint32_t>(image_size));
    out.write(reinterpret_cast<const char*>(block), sizeof block);

    if (channels == 1) {
        // The identity grey ramp: entry i is four bytes of value i.
        unsigned char palette[1024];
        for (int i = 0; i < 1024; ++i) palette[i] = static_cast<unsigned char>(i / 4);
        out.write(reinterpret_cast<const char*>(palette), sizeof palette);
    }
}

}  // namespace BMP
}  // namespace Lumo
