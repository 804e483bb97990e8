#include "lumo/io/pnm/pnm_io.h"

#include <climits>

#include "lumo/grey_rows.h"
#include "lumo/io/pnm/pnm_header.h"
#include "lumo/io/shared/reader_limits.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace PNM {

using namespace Internal;

namespace {

// Reads one header number; the caller has skipped to its first character.
int read_header_number(std::istream& in) {
    int value = 0;
    in >> value;
    if (in.fail()) fail(in.eof() ? EOF_IN_HEADER : BAD_HEADER_NUMBER);
    if (in.eof()) fail(EOF_IN_HEADER);
    return value;
}

void skip_to_field(std::istream& in) {
    if (!skip_space_and_comments(in)) fail(EOF_IN_HEADER);
}

}  // namespace

pnm_in::pnm_in(std::istream& in)
    : stream(in), text_format(false), kind(Kind::PGM), maxval(255), lines_read(0), width(0), height(0),
      two_byte(false), channel_count(1) {
    stream.unsetf(std::ios::skipws);

    const int p = stream.get();
    const int digit = stream.get();
    if (p == std::char_traits<char>::eof() || digit == std::char_traits<char>::eof()) fail(EOF_IN_HEADER);
    if (p != 'P' || digit < '1' || digit > '7') fail(NOT_A_PNM);
    if (digit == '7') fail(PAM);

    text_format = digit <= '3';
    const int form = (digit - '1') % 3;
    kind = form == 0 ? Kind::PBM : form == 1 ? Kind::PGM : Kind::PPM;
    channel_count = kind == Kind::PPM ? 3 : 1;

    skip_to_field(stream);
    width = read_header_number(stream);
    skip_to_field(stream);
    height = read_header_number(stream);
    if (width <= 0 || height <= 0) fail(BAD_SIZE);

    if (kind != Kind::PBM) {
        skip_to_field(stream);
        maxval = read_header_number(stream);
        if (maxval < 1 || maxval > 65535) fail(BAD_MAXVAL);
        two_byte = maxval > 255;
    }

    // The samples of the whole image, in bytes, must fit the image's int
    // sizes, unless the rows are read band by band.
    const long long bytes = static_cast<long long>(width) * height * channel_count * (two_byte ? 2 : 1);
    if (bytes > INT_MAX && whole_image_reading()) fail(TOO_LARGE);

    if (text_format) {
        if (!skip_space_and_comments(stream)) fail(EOF_IN_HEADER);
    } else {
        const int separator = stream.get();
        if (separator == std::char_traits<char>::eof()) fail(EOF_IN_HEADER);
        if (!std::isspace(separator)) fail(UNTERMINATED_HEADER);
    }
    stream.setf(std::ios::skipws);
}

unsigned long pnm_in::begin_rows(unsigned long rows) {
    if (rows > static_cast<unsigned long>(height - lines_read)) {
        lines_read = height + 1;
        fail(READ_PAST_END);
    }
    lines_read += static_cast<int>(rows);
    return rows * static_cast<unsigned long>(width) * static_cast<unsigned long>(channel_count);
}

// Plain samples: decimal numbers of which the low 8 or 16 bits are kept.
template <class S>
void pnm_in::read_text_samples(S* data, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        unsigned long value = 0;
        stream >> value;
        if (stream.fail()) fail(stream.eof() ? EOF_IN_DATA : BAD_SAMPLE);
        data[i] = static_cast<S>(value);
    }
}

void pnm_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    const unsigned long count = begin_rows(rows);
    if (two_byte) fail(NOT_ONE_BYTE);
    if (text_format) {
        read_text_samples(data, count);
        if (kind == Kind::PBM)
            for (unsigned long i = 0; i < count; ++i)
                data[i] = data[i] == 0 ? static_cast<unsigned char>(maxval & 0xFF) : 0;
    } else {
        if (kind == Kind::PBM) fail(BINARY_PBM);
        stream.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(count));
        if (static_cast<unsigned long>(stream.gcount()) != count) fail(EOF_IN_DATA);
    }
}

void pnm_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    const unsigned long count = begin_rows(rows);
    if (!two_byte) fail(NOT_TWO_BYTE);
    if (text_format) {
        read_text_samples(data, count);
    } else {
        stream.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(count * 2));
        if (static_cast<unsigned long>(stream.gcount()) != count * 2) fail(EOF_IN_DATA);
        // Samples are stored most significant byte first.
        unsigned char* bytes = reinterpret_cast<unsigned char*>(data);
        for (unsigned long i = 0; i < count; ++i)
            data[i] = static_cast<unsigned short>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return std::unique_ptr<RowSource>(new pnm_in(in)); }

void readPNM(BasicImage<unsigned char>& image, pnm_in& reader) { read_grey(reader, image); }

void readPNM(Image<unsigned char>& image, std::istream& in) {
    pnm_in reader(in);
    image.resize(ImageRef(reader.x_size(), reader.y_size()));
    readPNM(static_cast<BasicImage<unsigned char>&>(image), reader);
}

void write_pnm_header(std::ostream& out, int channels, int width, int height, int maxval) {
    out << 'P' << (channels == 1 ? '5' : '6') << '\n';
    out << width << ' ' << height << std::endl;
    out << maxval << std::endl;
}

namespace {
template <class T, int N>
struct PNMWriter {
    static void write(const BasicImage<T>& image, std::ostream& out) {
        write_pnm_header(out, N, image.size().x, image.size().y, 255);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.totalsize()) * N);
    }
};
}  // namespace

template <>
void writePNM<unsigned char>(const BasicImage<unsigned char>& image, std::ostream& out) {
    PNMWriter<unsigned char, 1>::write(image, out);
}
template <>
void writePNM<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>& image, std::ostream& out) {
    PNMWriter<Rgb<unsigned char>, 3>::write(image, out);
}

}  // namespace PNM
}  // namespace Lumo
