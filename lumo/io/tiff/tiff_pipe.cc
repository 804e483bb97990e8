#include "lumo/io/tiff/tiff_pipe.h"

#include "lumo/exceptions.h"
#include "lumo/io/shared/stream_size.h"
#include "lumo/io/tiff/tiff_io.h"

namespace Lumo {
namespace TIFF {

namespace Internal {

namespace {

const std::size_t read_chunk = std::size_t(1) << 20;

// " (2 GiB)" for a whole number of GiB or MiB, else nothing.
std::string binary_size_text(std::uint64_t bytes) {
    if (bytes != 0 && bytes % (std::uint64_t(1) << 30) == 0) return " (" + std::to_string(bytes >> 30) + " GiB)";
    if (bytes != 0 && bytes % (std::uint64_t(1) << 20) == 0) return " (" + std::to_string(bytes >> 20) + " MiB)";
    return "";
}

std::string read_whole_pipe(std::istream& in, std::uint64_t limit) {
    std::string bytes;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + read_chunk);
        in.read(&bytes[had], static_cast<std::streamsize>(read_chunk));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limit)
            throw Exceptions::Image_IO::UnsupportedImageType(
                "TIFF read from a pipe or terminal is held in memory, at most " + std::to_string(limit) + " bytes" +
                binary_size_text(limit) + "; this one is larger");
        if (bytes.size() < had + read_chunk) return bytes;
    }
}

}  // namespace

memory_source_buffer::memory_source_buffer(const char* data, std::size_t size) {
    char* begin = const_cast<char*>(data);  // only ever read
    setg(begin, begin, begin + size);
}

memory_source_buffer::pos_type memory_source_buffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                              std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type size = egptr() - eback();
    const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : size;
    // Compared before adding, so that no offset can overflow.
    if (offset < -base || offset > size - base) return pos_type(off_type(-1));
    setg(eback(), eback() + base + offset, egptr());
    return pos_type(base + offset);
}

memory_source_buffer::pos_type memory_source_buffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

tiff_memory_in::tiff_memory_in(std::istream& pipe, const ReadLimits& limits)
    : bytes(read_whole_pipe(pipe, limits.held_input_bytes)), buffer(bytes.data(), bytes.size()), stream(&buffer),
      reader(new tiff_in(stream, limits)) {}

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
    if (stream_bytes_left(in, left) && left > 0) return std::unique_ptr<RowSource>(new tiff_in(in, limits));
    return std::unique_ptr<RowSource>(new Internal::tiff_memory_in(in, limits));
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

}  // namespace TIFF
}  // namespace Lumo
