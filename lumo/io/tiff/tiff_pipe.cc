/*
 * Lets a TIFF be read from an input that cannot seek. The constructor of the stream buffer reads
 * the input to its end into a list of pieces, and seeking then only moves the get area from piece
 * to piece. A reader over that buffer passes its calls on to an ordinary tiff_in, and open_reader
 * chooses between this and reading the stream directly.
 */
#include "lumo/io/tiff/tiff_pipe.h"

#include <algorithm>

#include "lumo/exceptions.h"
#include "lumo/io/shared/stream_size.h"
#include "lumo/io/tiff/tiff_io.h"

namespace Lumo {
namespace TIFF {

namespace Internal {

namespace {

// Every piece but the last is exactly this long, which lets a position be turned into a piece by
// division alone.
const std::size_t piece_bytes = std::size_t(1) << 20;

// " (2 GiB)" for a whole number of GiB or MiB, else nothing.
std::string binary_size_text(std::uint64_t bytes) {
    // GiB is tried first because a whole number of GiB is also one of MiB; 1.5 GiB comes out as
    // 1536 MiB.
    if (bytes != 0 && bytes % (std::uint64_t(1) << 30) == 0) return " (" + std::to_string(bytes >> 30) + " GiB)";
    if (bytes != 0 && bytes % (std::uint64_t(1) << 20) == 0) return " (" + std::to_string(bytes >> 20) + " MiB)";
    return "";
}

}  // namespace

held_pipe_buffer::held_pipe_buffer(std::istream& pipe, std::uint64_t limit) : size(0), current(0) {
    // One byte past the limit is enough to know the pipe is over it.
    for (;;) {
        // With a limit of 1.5 MiB the first read asks for 1048576 bytes and the second for 524289.
        // A piece shorter than piece_bytes is therefore the last: either the input ends in it or
        // the limit is passed.
        const std::size_t want = limit - size >= piece_bytes ? piece_bytes : static_cast<std::size_t>(limit - size + 1);
        std::unique_ptr<char[]> piece(new char[want]);
        pipe.read(piece.get(), static_cast<std::streamsize>(want));
        const std::size_t got = static_cast<std::size_t>(pipe.gcount());
        size += got;
        if (size > limit)
            throw Exceptions::Image_IO::UnsupportedImageType(
                "TIFF read from a pipe or terminal is held in memory, at most " + std::to_string(limit) + " bytes" +
                binary_size_text(limit) + "; this one is larger");
        // No empty piece is kept, so an empty input leaves the list empty and show(0) sets a null
        // get area.
        if (got > 0) pieces.push_back(std::move(piece));
        if (got < want) break;
    }
    show(0);
}

void held_pipe_buffer::show(std::uint64_t position) {
    const std::size_t index = static_cast<std::size_t>(position / piece_bytes);
    // Capped at the number of pieces, the value that stands for the end.
    current = std::min(index, pieces.size());
    if (index >= pieces.size()) {
        setg(nullptr, nullptr, nullptr);  // at the end
        return;
    }
    const std::uint64_t start = std::uint64_t(index) * piece_bytes;
    char* begin = pieces[index].get();
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(piece_bytes, size - start));
    // Position 1572864 falls in piece 1, 524288 bytes in. When the last piece is partly filled,
    // the end position lands here too, with nothing left to read, and underflow() moves on from
    // there.
    setg(begin, begin + (position - start), begin + length);
}

held_pipe_buffer::int_type held_pipe_buffer::underflow() {
    if (gptr() == nullptr) return traits_type::eof();
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The piece is read: the next one, from where this one ends.
    show(std::uint64_t(current + 1) * piece_bytes);
    return gptr() == nullptr ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

held_pipe_buffer::pos_type held_pipe_buffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                      std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type total = static_cast<off_type>(size);
    off_type base = total;  // at the end, or past every piece
    if (dir == std::ios_base::beg) {
        base = 0;
    } else if (dir == std::ios_base::cur && gptr() != nullptr) {
        // The get area starts at the start of its piece, so the distance from eback() is the
        // offset within that piece.
        base = static_cast<off_type>(current * piece_bytes) + (gptr() - eback());
    }
    // Compared before adding, so that no offset can overflow.
    if (offset < -base || offset > total - base) return pos_type(off_type(-1));
    show(static_cast<std::uint64_t>(base + offset));
    return pos_type(base + offset);
}

held_pipe_buffer::pos_type held_pipe_buffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// Each member is built from the one before it, so they must be declared in this order: the input
// is held completely before tiff_in opens it.
tiff_memory_in::tiff_memory_in(std::istream& pipe, const ReadLimits& limits)
    : buffer(pipe, limits.held_input_bytes), stream(&buffer), reader(new tiff_in(stream, limits)) {}

tiff_memory_in::~tiff_memory_in() = default;

int tiff_memory_in::x_size() const { return reader->x_size(); }
int tiff_memory_in::y_size() const { return reader->y_size(); }
int tiff_memory_in::channels() const { return reader->channels(); }
bool tiff_memory_in::is_2_byte() const { return reader->is_2_byte(); }
void tiff_memory_in::read_pixel_lines(unsigned char* data, unsigned long rows) { reader->read_pixel_lines(data, rows); }
void tiff_memory_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    reader->read_pixel_lines(data, rows);
}

}  // namespace Internal

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    // A file tells its size; a pipe or a terminal cannot seek at all.
    unsigned long long left = 0;
    // A stream that reports zero bytes left is also read into memory. The held_input_bytes limit
    // is applied only on that path.
    if (stream_bytes_left(in, left) && left > 0) return std::unique_ptr<RowSource>(new tiff_in(in, limits));
    return std::unique_ptr<RowSource>(new Internal::tiff_memory_in(in, limits));
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

}  // namespace TIFF
}  // namespace Lumo
