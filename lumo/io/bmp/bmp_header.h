// BMP header machinery: reading and checking the file and information
// headers, and writing the header our BMP writer produces.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace Lumo {
namespace BMP {

// What the pixel reader needs to know about a file whose headers have been
// read and checked. Every field is valid and consistent once
// read_bmp_header has returned.
struct BMPHeader {
    int width;                          // > 0
    int rows;                           // > 0, the height without its sign
    bool top_down;                      // a negative stored height: first row is the top one
    int channels;                       // 1 (8 bits per pixel, palette) or 3 (24 bits per pixel)
    int palette_entries;                // 1 to 256 for one channel, 0 for three
    unsigned long stride;               // bytes per stored row, a multiple of 4
    unsigned long long gap;             // bytes between the palette (or headers) and the first row
    unsigned long long remaining_bytes; // palette, gap and rows: all that must follow the headers
};

// Reads the file header and the information header and leaves the stream at
// the first byte after them (the palette, or whatever precedes the rows).
// Throws MalformedImage for a defective or truncated header and
// UnsupportedImageType for compression and pixel depths other than 8 and 24.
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
