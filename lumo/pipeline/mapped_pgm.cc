#include "lumo/pipeline/mapped_pgm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "lumo/io/pnm/pnm_header.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/shared/reader_limits.h"

namespace Lumo {

namespace {

constexpr std::size_t small_mapping_bytes = std::size_t(64) << 20;

}  // namespace

std::unique_ptr<MappedPgm> MappedPgm::open(const std::string& path) {
    int width = 0, height = 0;
    std::streamoff offset = 0;
    try {
        std::ifstream in(path, std::ios::binary);
        if (in.get() != 'P' || in.get() != '5') return nullptr;
        in.seekg(0);
        const BandReading bands;
        PNM::pnm_in reader(in);
        if (reader.is_2_byte() || reader.channels() != 1 || reader.max_value() != 255) return nullptr;
        width = reader.x_size();
        height = reader.y_size();
        offset = in.tellg();
        if (offset <= 0) return nullptr;
    } catch (const Exceptions::All&) {
        return nullptr;
    }

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    const std::size_t needed = static_cast<std::size_t>(offset) + static_cast<std::size_t>(width) * height;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) < needed) {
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
    return std::unique_ptr<MappedPgm>(new MappedPgm(mapping, needed, static_cast<std::size_t>(offset), width, height));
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
