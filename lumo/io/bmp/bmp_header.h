// BMP header machinery: reading and checking the file and information
// headers, and writing the header our BMP writer produces.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace Lumo {
namespace BMP {

// How the stored pixels encode colour.
enum class Encoding {
    Indexed,    // 1, 2, 4 or 8 bits per pixel, palette indices
    Rle8,       // run-length coded 8-bit indices
    Rle4,       // run-length coded 4-bit indices
    Bgr,        // 24 bits per pixel: blue, green, red
    BitFields,  // 16 or 32 bits per pixel, channels cut out by masks
};

// Where a channel lies in a 16- or 32-bit pixel: `bits` (1 to 8) bits from
// bit `shift` up.
struct ChannelMask {
    unsigned shift;
    unsigned bits;
};

// What the pixel reader needs to know about a file whose headers have been
// read and checked. Every field is valid and consistent once
// read_bmp_header has returned.
struct BMPHeader {
    int width;                          // > 0
    int rows;                           // > 0, the height without its sign
    bool top_down;                      // a negative stored height: first row is the top one
    unsigned bits_per_pixel;            // 1, 2, 4, 8, 16, 24 or 32
    Encoding encoding;
    int palette_entries;                // palette colours stored: 1 to 256 when indexed, else 0
    unsigned palette_entry_bytes;       // 4 (blue, green, red, unused), 3 for the OS/2 header
    ChannelMask masks[3];               // red, green, blue, for BitFields
    unsigned long stride;               // bytes per stored row, a multiple of 4 (not for RLE)
    unsigned long long gap;             // bytes between the palette (or headers) and the pixel data
    unsigned long long remaining_bytes; // the least that must follow the headers: palette, gap, rows
};

// Reads the file header, the information header and any colour masks after
// it, and leaves the stream at the palette (or whatever precedes the pixel
// data). Throws MalformedImage for a defective or truncated header and
// UnsupportedImageType, naming the feature, for what is not read.
BMPHeader read_bmp_header(std::istream& in);

// Writes everything before the pixel rows of an uncompressed bitmap with the
// 40-byte information header: 8 bits per pixel with the identity grey palette
// for one channel, 24 bits per pixel for three.
void write_bmp_header(int width, int height, int channels, std::ostream& out);

namespace Internal {

// Throws MalformedImage with a BMP defect's text.
[[noreturn]] void fail(const std::string& text);

}  // namespace Internal
}  // namespace BMP
}  // namespace Lumo
