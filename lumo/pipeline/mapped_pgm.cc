#include "lumo/pipeline/mapped_pgm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "lumo/io/pnm/pnm_header.h"
#include "lumo/io/pnm/pnm_io.h"

namespace Lumo {

namespace {

constexpr std::size_t small_mapping_bytes = std::size_t(64) << 20;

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

}  // namespace

std::unique_ptr<MappedPgm> MappedPgm::open(const std::string& path) {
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
    const std::size_t needed =
        static_cast<std::size_t>(header.offset) + static_cast<std::size_t>(header.width) * header.height;
    if (header.offset == 0 || static_cast<std::size_t>(status.st_size) < needed) {
        ::close(fd);
        return nullptr;
    }
    // Not populated up front: the workers' faults map each band's pages,
    // all at once, where one call on the calling thread took longer than
    // cat takes to read the file.
    void* const mapping = mmap(nullptr, needed, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (mapping == MAP_FAILED) return nullptr;
    madvise(mapping, needed, MADV_SEQUENTIAL);
    return std::unique_ptr<MappedPgm>(
        new MappedPgm(mapping, needed, static_cast<std::size_t>(header.offset), header.width, header.height));
}

MappedPgm::MappedPgm(void* map, std::size_t size, std::size_t offset, int w, int h)
    : mapping(map), mapping_size(size), pixels(static_cast<const unsigned char*>(map) + offset), width(w), height(h) {}

MappedPgm::~MappedPgm() { munmap(mapping, mapping_size); }

void MappedPgm::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (rows > static_cast<unsigned long>(height - next_row))
        throw Exceptions::Image_IO::MalformedImage(PNM::Internal::pnm_error_text(PNM::Internal::READ_PAST_END));
    std::memcpy(data, pixels + static_cast<std::size_t>(next_row) * width, rows * static_cast<std::size_t>(width));
    next_row += static_cast<long long>(rows);
}

void MappedPgm::release_rows_before(long long row) {
    // Releasing costs every thread a flush of its address translations; a
    // small file is simply let go at the end.
    if (row <= 0 || mapping_size <= small_mapping_bytes) return;
    if (row > height) row = height;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t end = static_cast<std::size_t>(pixels - static_cast<const unsigned char*>(mapping)) +
                            static_cast<std::size_t>(row) * width;
    const std::size_t whole_pages = end / page * page;
    if (whole_pages <= released) return;
    madvise(static_cast<char*>(mapping) + released, whole_pages - released, MADV_DONTNEED);
    released = whole_pages;
}

}  // namespace Lumo
