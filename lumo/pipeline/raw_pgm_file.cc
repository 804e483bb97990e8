#include "lumo/pipeline/raw_pgm_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "lumo/io/pnm/pnm_header.h"
#include "lumo/io/pnm/pnm_io.h"

namespace Lumo {

namespace {

// The size and the pixels' offset of a raw 8-bit PGM with a maxval of 255;
// an offset of 0 for any other file.
struct RawPgmHeader {
    int width = 0, height = 0;
    std::streamoff offset = 0;
};

RawPgmHeader read_raw_pgm_header(const std::string& path) {
    RawPgmHeader header;
    try {
        std::ifstream in(path, std::ios::binary);
        if (in.get() != 'P' || in.get() != '5') return header;
        in.seekg(0);
        PNM::pnm_in reader(in);
        if (reader.is_2_byte() || reader.channels() != 1 || reader.max_value() != 255) return header;
        header.width = reader.x_size();
        header.height = reader.y_size();
        header.offset = std::max<std::streamoff>(0, in.tellg());
    } catch (const Exceptions::All&) {
        header.offset = 0;
    }
    return header;
}

[[noreturn]] void fail_with(int code) {
    throw Exceptions::Image_IO::MalformedImage(PNM::Internal::pnm_error_text(code));
}

}  // namespace

std::unique_ptr<RawPgmFile> RawPgmFile::open(const std::string& path) {
    // Nothing but a regular file is opened, let alone read: the header read
    // from a named pipe would be gone for the reader that gets it next, and
    // opening and closing a pipe's only reader makes its writer fail.
    struct stat named;
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    RawPgmHeader header;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) header = read_raw_pgm_header(path);
    const long long needed =
        static_cast<long long>(header.offset) + static_cast<long long>(header.width) * header.height;
    if (header.offset == 0 || status.st_size < needed) {
        ::close(fd);
        return nullptr;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<RawPgmFile>(
        new RawPgmFile(fd, static_cast<long long>(header.offset), header.width, header.height));
}

RawPgmFile::RawPgmFile(int file, long long offset, int w, int h)
    : fd(file), pixels_offset(offset), width(w), height(h) {}

RawPgmFile::~RawPgmFile() { ::close(fd); }

void RawPgmFile::read_pixel_lines(unsigned char* data, unsigned long rows) {
    read_rows_at(next_row, rows, data);
    next_row += static_cast<long long>(rows);
}

void RawPgmFile::read_rows_at(long long first_row, unsigned long rows, unsigned char* data) const {
    if (first_row < 0 || rows > static_cast<unsigned long>(height - first_row)) fail_with(PNM::Internal::READ_PAST_END);
    std::size_t left = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
    off_t at = static_cast<off_t>(pixels_offset + first_row * width);
    while (left > 0) {
        const ssize_t got = pread(fd, data, left, at);
        if (got < 0 && errno == EINTR) continue;
        // An error reading a file that was whole when opened is its end too.
        if (got <= 0) fail_with(PNM::Internal::EOF_IN_DATA);
        data += got;
        at += got;
        left -= static_cast<std::size_t>(got);
    }
}

}  // namespace Lumo
