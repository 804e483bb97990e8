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
const unsigned core_info_size = 12;  // the OS/2 1.x header
const unsigned windows_info_size = 40;
// The OS/2 2.x header: the 40-byte layout and 24 bytes of OS/2 fields
// (units, recording order, halftoning), which change nothing we read; its
// short form stops after the bits per pixel, the missing fields being 0.
const unsigned os2_short_info_size = 16;
const unsigned os2_info_size = 64;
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

[[noreturn]] void unsupported(const std::string& text) {
    throw Exceptions::Image_IO::UnsupportedImageType("BMP " + text + " is not supported");
}

// The 12-byte OS/2 1.x header, the OS/2 2.x ones, and the Windows headers,
// which all begin with the 40-byte layout; the longer ones add the colour
// masks and colour space.
bool known_info_size(std::uint32_t size) {
    return size == core_info_size || size == os2_short_info_size || size == 40 || size == 52 || size == 56 ||
           size == os2_info_size || size == 108 || size == 124;
}

std::string size_text(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string compression_name(std::uint32_t compression) {
    switch (compression) {
        case 0: return "BI_RGB";
        case 1: return "RLE8";
        case 2: return "RLE4";
        case 3: return "BITFIELDS";
        case 4: return "JPEG";
        case 5: return "PNG";
        case 6: return "ALPHABITFIELDS";
        case 11: return "CMYK";
        case 12: return "CMYKRLE8";
        case 13: return "CMYKRLE4";
        default: return "";
    }
}

// OS/2 2.x gives 3 and 4 meanings of its own.
std::string compression_text(std::uint32_t compression, bool os2) {
    const std::string name = os2 && compression == 3   ? "Huffman 1D"
                             : os2 && compression == 4 ? "RLE24"
                                                       : compression_name(compression);
    return "compression " + std::to_string(compression) + (name.empty() ? "" : " (" + name + ")");
}

std::string hex(std::uint32_t v) {
    const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

// A channel's mask must be one run of 1 to 8 bits inside the pixel.
ChannelMask channel_mask(const char* channel, std::uint32_t mask, unsigned bits_per_pixel) {
    const std::string what = std::string(channel) + " mask " + hex(mask);
    if (mask == 0) unsupported(std::string(channel) + " mask 0 (no " + channel + " bits)");
    if (bits_per_pixel == 16 && mask > 0xFFFF) fail("BMP " + what + " reaches past the 16 bits of a pixel");
    ChannelMask result;
    result.shift = static_cast<unsigned>(__builtin_ctz(mask));
    const std::uint32_t run = mask >> result.shift;
    if ((run & (run + 1)) != 0) unsupported(what + " (bits not next to each other)");
    result.bits = static_cast<unsigned>(__builtin_popcount(run));
    if (result.bits > 8) unsupported(what + " (" + std::to_string(result.bits) + " bits, more than 8)");
    return result;
}

void read_masks(const unsigned char* fields, unsigned bits_per_pixel, BMPHeader& header) {
    const char* const names[3] = {"red", "green", "blue"};
    std::uint32_t used = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t mask = get_u32(fields + 4 * c);
        header.masks[c] = channel_mask(names[c], mask, bits_per_pixel);
        if ((used & mask) != 0) fail("BMP colour masks overlap (" + std::string(names[c]) + " mask " + hex(mask) + ")");
        used |= mask;
    }
}

void set_default_masks(unsigned bits_per_pixel, BMPHeader& header) {
    // 16 bits: 5 bits each, x-r-g-b; 32 bits: 8 bits each, x-r-g-b.
    const unsigned bits = bits_per_pixel == 16 ? 5 : 8;
    for (int c = 0; c < 3; ++c) header.masks[c] = ChannelMask{bits * static_cast<unsigned>(2 - c), bits};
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

    // Room for the longest header and the masks that may follow the 40-byte one.
    unsigned char info[longest_info_size + 16] = {};
    read_header_bytes(in, info + 4, info_size - 4);
    const bool os2 = info_size == core_info_size;
    const bool os2_v2 = info_size == os2_short_info_size || info_size == os2_info_size;
    std::int32_t width, height;
    unsigned bits_per_pixel;
    std::uint32_t compression = 0, colours_used = 0;
    if (os2) {
        // Unsigned 16-bit sizes, rows always bottom-up, never compressed;
        // 16 and 32 bits take the default masks (writers make them too).
        width = static_cast<std::int32_t>(get_u16(info + 4));
        height = static_cast<std::int32_t>(get_u16(info + 6));
        bits_per_pixel = get_u16(info + 10);
    } else {
        width = get_s32(info + 4);
        height = get_s32(info + 8);
        bits_per_pixel = get_u16(info + 14);
        compression = get_u32(info + 16);
        colours_used = get_u32(info + 32);
    }

    BMPHeader header;
    header.bits_per_pixel = bits_per_pixel;
    header.palette_entry_bytes = os2 ? 3 : 4;
    set_default_masks(bits_per_pixel, header);
    unsigned long long headers_end = file_header_size + info_size;

    const bool indexed_depth = bits_per_pixel == 1 || bits_per_pixel == 2 || bits_per_pixel == 4 || bits_per_pixel == 8;
    const bool colour_depth = bits_per_pixel == 16 || bits_per_pixel == 24 || bits_per_pixel == 32;
    if (!indexed_depth && !colour_depth)
        unsupported("with " + std::to_string(bits_per_pixel) + " bits per pixel");

    switch (compression) {
        case 0:
            header.encoding = indexed_depth ? Encoding::Indexed
                              : bits_per_pixel == 24 ? Encoding::Bgr
                                                     : Encoding::BitFields;
            break;
        case 1:
        case 2: {
            const unsigned needed = compression == 1 ? 8 : 4;
            if (bits_per_pixel != needed)
                unsupported(compression_text(compression, os2_v2) + " with " + std::to_string(bits_per_pixel) +
                            " bits per pixel");
            header.encoding = compression == 1 ? Encoding::Rle8 : Encoding::Rle4;
            break;
        }
        case 3:
        case 6: {
            if (os2_v2) unsupported(compression_text(compression, true));
            if (bits_per_pixel != 16 && bits_per_pixel != 32)
                unsupported(compression_text(compression, os2_v2) + " with " + std::to_string(bits_per_pixel) +
                            " bits per pixel");
            header.encoding = Encoding::BitFields;
            // The 40-byte header is followed by the masks (red, green, blue,
            // and alpha for ALPHABITFIELDS); the longer headers hold them.
            if (info_size == 40) {
                const unsigned mask_bytes = compression == 6 ? 16 : 12;
                // Some writers leave them out; what follows is pixels, not masks.
                if (data_offset < headers_end + mask_bytes)
                    fail("BMP " + compression_text(compression, false) +
                         " colour masks missing: the pixel data starts at offset " + std::to_string(data_offset) +
                         ", where they belong");
                read_header_bytes(in, info + 40, mask_bytes);
                headers_end += mask_bytes;
            }
            read_masks(info + 40, bits_per_pixel, header);
            break;
        }
        default: unsupported(compression_text(compression, os2_v2));
    }

    // INT_MIN has no positive counterpart, so it cannot be a row count.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        fail("Bad BMP image size " + size_text(width, height));
    header.width = width;
    header.rows = height < 0 ? -height : height;
    header.top_down = height < 0;
    if (header.top_down && (header.encoding == Encoding::Rle8 || header.encoding == Encoding::Rle4))
        fail("BMP " + compression_text(compression, os2_v2) + " with top-down rows (a negative height)");

    // Rows are padded to a multiple of 4 bytes. A row must fit the int sizes
    // of single reads, and run-length data, which is decoded whole, must fit
    // them all. Checking it here, in 64 bits, keeps every later size
    // computation free of overflow.
    const unsigned long long row_bits = static_cast<unsigned long long>(width) * bits_per_pixel;
    const unsigned long long stride = (row_bits + 31) / 32 * 4;
    const unsigned long long pixels = static_cast<unsigned long long>(width) * header.rows;
    const bool rle = header.encoding == Encoding::Rle8 || header.encoding == Encoding::Rle4;
    const unsigned long long data_bytes = rle ? 2 : stride * static_cast<unsigned long long>(header.rows);
    if ((rle && pixels > INT_MAX) || 3 * static_cast<unsigned long long>(width) > INT_MAX)
        fail("BMP image too large: " + size_text(width, header.rows));
    header.stride = static_cast<unsigned long>(stride);

    // A palette of 0 colours means the full one; the OS/2 header always has
    // the full one. Colour files may carry a palette for display on palette
    // devices, which is skipped with the gap.
    if (indexed_depth) {
        if (colours_used > 256) fail("BMP palette of " + std::to_string(colours_used) + " colours is too long");
        header.palette_entries = colours_used == 0 || os2 ? 1 << bits_per_pixel : static_cast<int>(colours_used);
    } else {
        header.palette_entries = 0;
    }

    // The pixel data is reached by reading forward (the stream may be a
    // pipe), so it must start after the headers and the palette.
    const unsigned long long palette_end = headers_end + 1ULL * header.palette_entry_bytes * header.palette_entries;
    if (data_offset < palette_end)
        fail("BMP pixel data offset " + std::to_string(data_offset) + " points into the headers or palette");
    header.gap = data_offset - palette_end;
    header.remaining_bytes = palette_end - headers_end + header.gap + data_bytes;
    return header;
}

void write_bmp_header(int width, int height, int channels, std::ostream& out) {
    // Computed in 64 bits; the fields keep their low 32 bits.
    unsigned long long row_size = static_cast<unsigned long long>(width) * channels;
    if (row_size % 4 != 0) row_size = (row_size & ~3ULL) + 4;
    const unsigned long long image_size = static_cast<unsigned long long>(height) * row_size;
    const std::uint32_t offset = file_header_size + windows_info_size + (channels == 1 ? 1024 : 0);

    out.write("BM", 2);

    // Offsets 2 to 53 of the file; unnamed fields stay 0.
    unsigned char block[file_header_size + windows_info_size - 2] = {};
    auto at = [&block](unsigned file_offset) { return block + (file_offset - 2); };
    put_u32(at(2), static_cast<std::uint32_t>(offset + image_size));
    put_u32(at(10), offset);
    put_u32(at(14), windows_info_size);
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
