/*
 * Decodes plain and raw PNM and PAM data into packed rows of 8 or 16 bit samples. The constructor
 * of pnm_in parses the header, checks the sizes and settles the encoding and, where needed, a
 * scale table. The read_pixel_lines overloads then book their rows with begin_rows and pick a
 * decoder by that encoding. Decoders carry on from where the stream stands, so rows come in file
 * order and nothing else may move the stream between calls.
 */
#include "lumo/io/pnm/pnm_io.h"

#include <algorithm>
#include <cctype>

#include "lumo/grey_rows.h"
#include "lumo/io/pnm/pam_header.h"
#include "lumo/io/pnm/pnm_header.h"
#include "lumo/io/shared/checked_size.h"
#include "lumo/io/shared/whole_image_size.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace PNM {

using namespace Internal;

namespace {

using traits = std::char_traits<char>;

// Raw samples that need converting are read this many bytes at a time.
constexpr std::size_t raw_chunk_bytes = 65536;

// Reads one header number; the caller has skipped to its first character.
int read_header_number(std::istream& in) {
    int value = 0;
    in >> value;
    // A number too large for int fails here as well as one that does not start with a digit.
    if (in.fail()) fail(in.eof() ? EOF_IN_HEADER : BAD_HEADER_NUMBER);
    // A number that runs into the end of the data sets eof without failing. The header cannot end
    // there, as more has to follow.
    if (in.eof()) fail(EOF_IN_HEADER);
    return value;
}

void skip_to_field(std::istream& in) {
    if (!skip_space_and_comments(in)) fail(EOF_IN_HEADER);
}

// Skips white space and comments between plain samples, as netpbm does; the
// next character, left unread, or eof.
int skip_to_sample(std::streambuf& in) {
    for (;;) {
        const int c = in.sgetc();
        if (traits::eq_int_type(c, traits::eof())) return c;
        if (c == '#') {
            int d;
            do {
                // Stops on the line's end without taking it; the next round drops it as white
                // space. Unlike in the header, a carriage return also ends a comment.
                d = in.snextc();
            } while (!traits::eq_int_type(d, traits::eof()) && d != '\n' && d != '\r');
        } else if (std::isspace(c)) {
            in.sbumpc();
        } else {
            return c;
        }
    }
}

// Every maxval fits 16 bits; a longer number is above any of them.
constexpr long above_any_maxval = 65536;

long read_plain_number(std::streambuf& in) {
    int c = skip_to_sample(in);
    if (traits::eq_int_type(c, traits::eof())) fail(EOF_IN_DATA);
    if (!std::isdigit(c)) fail(BAD_SAMPLE);
    long value = 0;
    do {
        // The cap keeps a number of any length from overflowing: 99999999 reaches 65536 at its
        // fifth digit and stays there, which the caller then finds above maxval.
        value = std::min(value * 10 + (c - '0'), above_any_maxval);
        c = in.snextc();
    } while (!traits::eq_int_type(c, traits::eof()) && std::isdigit(c));
    return value;
}

// A plain PBM pixel: one character, with or without white space around it.
unsigned char read_plain_bit(std::streambuf& in) {
    const int c = skip_to_sample(in);
    if (traits::eq_int_type(c, traits::eof())) fail(EOF_IN_DATA);
    if (c != '0' && c != '1') fail(BAD_BIT);
    // Takes just the one character, so 0110 without spaces gives four pixels.
    in.sbumpc();
    return c == '0' ? 255 : 0;
}

// round(v * 255 / maxval) for every v up to maxval, as netpbm's scaling.
std::vector<unsigned char> scale_table(int maxval) {
    // One entry for each value from 0 to maxval. Adding half of maxval before dividing rounds to
    // nearest: for maxval 100, sample 50 gives (12750 + 50) / 100 = 128.
    std::vector<unsigned char> table(static_cast<std::size_t>(maxval) + 1);
    for (long v = 0; v <= maxval; ++v)
        table[static_cast<std::size_t>(v)] = static_cast<unsigned char>((v * 255 + maxval / 2) / maxval);
    return table;
}

}  // namespace

pnm_in::pnm_in(std::istream& in)
    : stream(in), encoding(Encoding::raw_samples), maxval(255), lines_read(0), width(0), height(0), two_byte(false),
      channel_count(1), depth(1) {
    // With skipws off, reading a number does not pass over white space by itself;
    // skip_space_and_comments does that, so comments are handled too. It is set again once the
    // header is done.
    stream.unsetf(std::ios::skipws);

    const int p = stream.get();
    const int digit = stream.get();
    if (p == traits::eof() || digit == traits::eof()) fail(EOF_IN_HEADER);
    if (p != 'P' || digit < '1' || digit > '7') fail(NOT_A_PNM);
    if (digit == '7')
        read_pam_header();
    else
        read_pnm_header(digit);

    // Bounds every later product of rows, width and samples (the rows
    // delivered take no more bytes than the file's samples).
    raster_bytes("PNM", static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                 static_cast<std::uint64_t>(depth) * (maxval > 255 ? 2 : 1));
    // Depends on the exact maxval, not on the bytes a sample takes: with maxval 1000 samples take
    // two bytes in the file but are scaled and delivered as 8 bits.
    two_byte = maxval == 65535;
    if (maxval != 255 && maxval != 65535) scale = scale_table(maxval);
    stream.setf(std::ios::skipws);
}

void pnm_in::read_pnm_header(int digit) {
    const bool plain = digit <= '3';
    // Plain and raw digits of one format share a form: both '2' and '5' give 1, for PGM.
    const int form = (digit - '1') % 3;  // PBM, PGM, PPM
    encoding = form == 0 ? (plain ? Encoding::plain_bits : Encoding::raw_bits)
                         : (plain ? Encoding::plain_numbers : Encoding::raw_samples);
    channel_count = depth = form == 2 ? 3 : 1;

    skip_to_field(stream);
    width = read_header_number(stream);
    skip_to_field(stream);
    height = read_header_number(stream);
    if (width <= 0 || height <= 0) fail(BAD_SIZE);

    if (form == 0) {
        maxval = 255;  // bits become 0 and 255 directly
    } else {
        skip_to_field(stream);
        maxval = read_header_number(stream);
        if (maxval < 1 || maxval > 65535) fail(BAD_MAXVAL);
    }

    if (plain) {
        if (!skip_space_and_comments(stream)) fail(EOF_IN_HEADER);
    } else {
        // Exactly one white-space byte ends a raw header. Skipping more would eat samples whose
        // bytes happen to look like a space or a '#'.
        const int separator = stream.get();
        if (separator == traits::eof()) fail(EOF_IN_HEADER);
        if (!std::isspace(separator)) fail(UNTERMINATED_HEADER);
    }
}

void pnm_in::read_pam_header() {
    const pam_header header = Internal::read_pam_header(stream);
    encoding = Encoding::raw_samples;
    width = header.width;
    height = header.height;
    depth = header.depth;
    maxval = header.maxval;
    // With alpha, depth is one more than this, and read_raw_samples steps over the extra sample.
    channel_count = header.channels;
}

// Books the rows and returns how many samples they deliver, without alpha: 2 rows of 10 pixels in
// 3 channels give 60.
unsigned long pnm_in::begin_rows(unsigned long rows) {
    if (rows > static_cast<unsigned long>(height - lines_read)) {
        lines_read = height + 1;
        fail(READ_PAST_END);
    }
    lines_read += static_cast<int>(rows);
    return rows * static_cast<unsigned long>(width) * static_cast<unsigned long>(channel_count);
}

template <class S>
void pnm_in::read_plain_samples(S* data, unsigned long count) {
    // Reading from the buffer directly leaves the stream's state flags alone, so the end of the
    // data shows only in the characters returned.
    std::streambuf& in = *stream.rdbuf();
    if (encoding == Encoding::plain_bits) {
        for (unsigned long i = 0; i < count; ++i) data[i] = read_plain_bit(in);
        return;
    }
    for (unsigned long i = 0; i < count; ++i) {
        const long value = read_plain_number(in);
        // Must come before the lookup, as the table ends at maxval.
        if (value > maxval) fail(SAMPLE_ABOVE_MAXVAL);
        data[i] = static_cast<S>(scale.empty() ? value : scale[static_cast<std::size_t>(value)]);
    }
}

// The buffer only grows, so later pieces reuse it. A short read throws, otherwise bytes of an
// earlier piece would be decoded again.
void pnm_in::read_raw(std::size_t bytes) {
    if (raw.size() < bytes) raw.resize(bytes);
    stream.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(bytes));
    if (static_cast<std::size_t>(stream.gcount()) != bytes) fail(EOF_IN_DATA);
}

template <class S>
void pnm_in::read_raw_samples(S* data, unsigned long rows) {
    // Taken from maxval and not from two_byte, which is false for 256 to 65534 although those
    // samples take two bytes.
    const int sample_bytes = maxval > 255 ? 2 : 1;
    const std::size_t pixel_bytes = static_cast<std::size_t>(depth) * sample_bytes;
    for (unsigned long row = 0; row < rows; ++row) {
        // In pieces of whole pixels, so that a wide row needs no buffer of its size.
        for (int x = 0; x < width;) {
            // A pixel takes at most 8 bytes (four samples of two), so the division never gives 0.
            // For 8-bit RGB with alpha dropped, 65536 / 4 makes pieces of 16384 pixels.
            const std::size_t pixels = std::min<std::size_t>(width - x, raw_chunk_bytes / pixel_bytes);
            read_raw(pixels * pixel_bytes);
            const unsigned char* from = raw.data();
            for (std::size_t i = 0; i < pixels; ++i, from += pixel_bytes)
                for (int c = 0; c < channel_count; ++c, ++data) {
                    // Most significant byte first: bytes 1 and 2 make 258. The colour samples lead
                    // each pixel, so stopping at channel_count leaves out alpha.
                    const int value = sample_bytes == 2 ? (from[2 * c] << 8) | from[2 * c + 1] : from[c];
                    if (value > maxval) fail(SAMPLE_ABOVE_MAXVAL);
                    *data = static_cast<S>(scale.empty() ? value : scale[static_cast<std::size_t>(value)]);
                }
            x += static_cast<int>(pixels);
        }
    }
}

void pnm_in::read_raw_bits(unsigned char* data, unsigned long rows) {
    for (unsigned long row = 0; row < rows; ++row) {
        for (int x = 0; x < width;) {
            // Whole bytes of the row; the last one's spare bits are padding.
            const std::size_t bytes = std::min((static_cast<std::size_t>(width - x) + 7) / 8, raw_chunk_bytes);
            read_raw(bytes);
            // Keeps the padding bits out: a row of 10 pixels takes 2 bytes, and x stops at 10, not
            // 16. The next row then starts on a new byte.
            const int end = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(width), x + bytes * 8));
            // The highest bit is the leftmost pixel, and a set bit is black: a byte of 0xA0 starts
            // 0, 255, 0, 255.
            for (int i = 0; x < end; ++x, ++i) *data++ = (raw[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;
        }
    }
}

void pnm_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    const unsigned long count = begin_rows(rows);
    if (two_byte) fail(NOT_ONE_BYTE);
    switch (encoding) {
        case Encoding::plain_numbers:
        case Encoding::plain_bits: read_plain_samples(data, count); break;
        case Encoding::raw_bits: read_raw_bits(data, rows); break;
        case Encoding::raw_samples:
            // With 65535 already refused above, an empty table here means maxval 255, so the
            // file's bytes are the result unless there is alpha to drop.
            if (scale.empty() && depth == channel_count) {
                // Bytes as they are: all rows in one read.
                stream.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(count));
                if (static_cast<unsigned long>(stream.gcount()) != count) fail(EOF_IN_DATA);
            } else {
                read_raw_samples(data, rows);
            }
            break;
    }
}

void pnm_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    const unsigned long count = begin_rows(rows);
    if (!two_byte) fail(NOT_TWO_BYTE);
    // Bit encodings cannot get here: they come with maxval 255, so two_byte is false.
    if (encoding == Encoding::plain_numbers)
        read_plain_samples(data, count);
    else
        read_raw_samples(data, rows);
}

// Every PNM pixel takes at least a bit of the file: no allowance to scale.
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits&) {
    return std::unique_ptr<RowSource>(new pnm_in(in));
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

void readPNM(BasicImage<unsigned char>& image, pnm_in& reader) { read_grey(reader, image); }

void readPNM(Image<unsigned char>& image, std::istream& in) {
    pnm_in reader(in);
    // The size comes from the file, so it is checked before the image is resized to it.
    require_whole_image_size("PNM", reader.x_size(), reader.y_size());
    image.resize(ImageRef(reader.x_size(), reader.y_size()));
    readPNM(static_cast<BasicImage<unsigned char>&>(image), reader);
}

}  // namespace PNM
}  // namespace Lumo
