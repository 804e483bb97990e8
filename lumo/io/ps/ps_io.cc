/*
 * Writes images as PostScript or EPS, with the pixels as ASCII85 text. The class ascii85_lines
 * gathers bytes into groups of four, codes them into a block, breaks the lines and hands the block
 * to the stream. ps_out uses a new coder for each call, while ps_row_out keeps one for the whole
 * image and relies on finish for the end mark and the EPS footer. In both, the EPS header comes
 * first, then the image preamble, then the data.
 */
#include "lumo/io/ps/ps_io.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/shared/row_count.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace PS {

namespace {

// A data line is cut as soon as it reaches this many characters, so each
// line holds 75 to 79 characters (a group adds at most 5).
constexpr int line_cut = 75;
// The last group of a line can start at 74 characters at the latest: 74 + 5 + 1 = 80 bytes.
constexpr int longest_line = line_cut - 1 + 5 + 1;  // with its line feed

// Whole lines are collected here and handed to the stream in blocks, so a
// large image costs one stream write per 64 KB, not one per line.
constexpr unsigned long block_size = 65536;

// Shifts make the first byte the most significant on any machine: 1, 2, 3, 4 give 0x01020304. The
// casts come first because a byte would otherwise be shifted as a signed int.
std::uint32_t group_value(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// Base-85 digits, most significant first, each as the character 33 + digit.
int encode_value(std::uint32_t value, char* out) {
    // ASCII85 has a short form for four zero bytes, so the caller must go by the returned length.
    if (value == 0) {
        out[0] = 'z';
        return 1;
    }
    // Filled from the end, as the remainder gives the lowest digit first: 86 has the digits 0 0 0
    // 1 1. Five digits always suffice, since 85 to the fifth is above the largest 32-bit value.
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<char>('!' + value % 85);
        value /= 85;
    }
    return 5;
}

void write_eps_header(std::ostream& out, int width, int height) {
    out << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " << width << ' ' << height
        << "\n%%Creator: libLumo\n%%Pages: 0\n%%EndComments\n%%EndProlog\nsave\n20 dict begin\n";
}

// Lets eps_out write its header before the base class writes the preamble.
std::ostream& after_eps_header(std::ostream& out, int width, int height) {
    write_eps_header(out, width, height);
    return out;
}

}  // namespace

// Codes up to four bytes as a full group, with zeros in place of those not given: a single byte 1
// is coded as 1, 0, 0, 0. Counts outside 0 to 4 are clamped, so the copy stays inside the padded
// group.
int ascii85_group(const unsigned char* bytes, int count, char* out) {
    unsigned char padded[4] = {0, 0, 0, 0};
    std::copy(bytes, bytes + std::min(std::max(count, 0), 4), padded);
    return encode_value(group_value(padded), out);
}

// The y axis is turned over because PostScript counts upwards from the bottom while the rows come
// top first. The identity matrix makes each pixel one unit wide and high.
void write_image_preamble(std::ostream& out, int width, int height, int channels) {
    out << " 0 " << height << " translate 1 -1 scale " << width << ' ' << height
        << " 8 matrix  currentfile\n /ASCII85Decode filter false " << channels << " colorimage\n";
}

ascii85_lines::ascii85_lines(std::ostream& out) : stream(out), block(new char[block_size]) {}

// Accounts for characters already coded at block + used; nothing is copied here. Callers code the
// group in the argument itself, while used still points at its start.
void ascii85_lines::add_group(int characters) {
    used += static_cast<unsigned long>(characters);
    line_length += characters;
    if (line_length >= line_cut) {
        block[used++] = '\n';
        line_length = 0;
        // Room is checked only at line ends, so a whole longest line must still fit afterwards. A
        // smaller reserve would let the next line run past the block.
        if (used + longest_line > block_size) flush();
    }
}

void ascii85_lines::flush() {
    if (used > 0) stream.write(block.get(), static_cast<std::streamsize>(used));
    // The line length stays as it is, because a flush can come in the middle of a line that the
    // next group continues.
    used = 0;
}

void ascii85_lines::write(const unsigned char* data, unsigned long count) {
    const unsigned char* p = data;
    const unsigned char* const end = data + count;
    // A group begun by the call before is completed first.
    if (group_fill > 0) {
        // Takes only what the group lacks or the data has: with 3 bytes held and 2 arriving, 1 is
        // taken and the other starts the next group.
        const long taken = std::min<long>(4 - group_fill, end - p);
        std::copy(p, p + taken, group + group_fill);
        group_fill += static_cast<int>(taken);
        p += taken;
        // Still short of four bytes, so they wait for the next call or for end.
        if (group_fill < 4) return;
        add_group(encode_value(group_value(group), block.get() + used));
        group_fill = 0;
    }
    for (; end - p >= 4; p += 4) add_group(encode_value(group_value(p), block.get() + used));
    // The 0 to 3 bytes left over are copied, as the caller's data need not outlive the call.
    std::copy(p, end, group);
    group_fill = static_cast<int>(end - p);
    flush();
}

void ascii85_lines::end() {
    if (group_fill > 0) add_group(ascii85_group(group, group_fill, block.get() + used));
    group_fill = 0;
    // A line that reached the cut has its line feed already, so only a partly filled one gets it
    // here. With nothing written, end adds nothing.
    if (line_length > 0) block[used++] = '\n';
    line_length = 0;
    flush();
}

ps_out::ps_out(std::ostream& out, int width_, int height_, int channels)
    : width(width_), height(height_), channel_count(channels > 2 ? 3 : 1), lines_written(0), stream(&out) {
    write_image_preamble(out, width, height, channel_count);
}

ps_out::~ps_out() {}

// Each call is a run of groups and lines of its own.
void ps_out::write_pixel_lines(const unsigned char* data, unsigned long rows) {
    // The max keeps a negative height from turning into a huge unsigned limit.
    if (rows > static_cast<unsigned long>(std::max(0, height - lines_written)))
        throw Exceptions::Image_IO::WriteError("PostScript: Internal error: attempting to write too many lines.");

    const unsigned long byte_count =
        rows * static_cast<unsigned long>(width) * static_cast<unsigned long>(channel_count);
    ascii85_lines lines(*stream);
    lines.write(data, byte_count);
    lines.end();

    lines_written += static_cast<int>(rows);
    if (lines_written == height) *stream << "~>\n";
}

eps_out::eps_out(std::ostream& out, int width_, int height_, int channels)
    : ps_out(after_eps_header(out, width_, height_), width_, height_, channels) {}

// The footer is written on destruction, so the stream must outlive this object and the document is
// complete only afterwards.
eps_out::~eps_out() { output_eps_footer(*stream); }

namespace {

// The image's rows as one run of ASCII85 groups, so that rows fed in any
// pieces give the bytes of the whole image coded at once.
class ps_row_out : public RowWriter {
public:
    ps_row_out(std::ostream& out, ImageRef size, int channels, bool document)
        : stream(out), rows(document ? "EPS" : "PostScript", size.y),
          row_bytes(static_cast<unsigned long>(size.x) * static_cast<unsigned long>(channels)), lines(out),
          document(document) {
        if (document) write_eps_header(out, size.x, size.y);
        write_image_preamble(out, size.x, size.y, channels);
    }

    void write_rows(const unsigned char* data, std::size_t count) override {
        rows.take(count);
        // Bytes short of a group are carried into the next call: a row of 5 RGB pixels has 15
        // bytes, so 3 of them wait for the row after it.
        lines.write(data, static_cast<unsigned long>(count) * row_bytes);
    }

    void finish() override {
        rows.close();
        // The held bytes and the last line feed must be out before the end mark, since the decoder
        // stops reading there.
        lines.end();
        stream << "~>\n";
        if (document) output_eps_footer(stream);
    }

private:
    std::ostream& stream;
    RowCount rows;
    unsigned long row_bytes;
    ascii85_lines lines;
    bool document;
};

std::unique_ptr<RowWriter> open_ps_writer(std::ostream& out, ImageRef size, int channels, bool document) {
    if (size.x < 0 || size.y < 0)
        throw Exceptions::Image_IO::WriteError(std::string(document ? "EPS" : "PostScript") + ": an image of " +
                                               std::to_string(size.x) + " x " + std::to_string(size.y) +
                                               " pixels cannot be written");
    // Checked before the writer is built, because its constructor writes to the stream at once and
    // puts the channel count into the preamble as given.
    if (channels != 1 && channels != 3)
        throw Exceptions::Image_IO::WriteError(std::string(document ? "EPS" : "PostScript") + ": an image of " +
                                               std::to_string(channels) +
                                               " channels: rows are written with 1 (grey) or 3 (RGB)");
    return std::unique_ptr<RowWriter>(new ps_row_out(out, size, channels, document));
}

}  // namespace

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels) {
    return open_ps_writer(out, size, channels, false);
}

std::unique_ptr<RowWriter> open_eps_row_writer(std::ostream& out, ImageRef size, int channels) {
    return open_ps_writer(out, size, channels, true);
}

template <class T>
void writePS(const BasicImage<T>& image, std::ostream& out) {
    write_all_rows(*open_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

template <class T>
void writeEPS(const BasicImage<T>& image, std::ostream& out) {
    write_all_rows(*open_eps_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

// The templates are defined here and not in the header, so each pixel type in use has to be
// listed.
template void writePS<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writePS<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);
template void writeEPS<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeEPS<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace PS

template <class T>
void output_eps_header(std::ostream& out, const BasicImage<T>& image) {
    PS::write_eps_header(out, image.size().x, image.size().y);
}

// Undoes the EPS header in reverse order: end closes the dictionary it began, then restore returns
// to the state it saved.
void output_eps_footer(std::ostream& out) { out << "end restore\n%%EOF\n"; }

template void output_eps_header<unsigned char>(std::ostream&, const BasicImage<unsigned char>&);
template void output_eps_header<Rgb<unsigned char>>(std::ostream&, const BasicImage<Rgb<unsigned char>>&);

}  // namespace Lumo
