#include "lumo/pipeline/image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/pipeline/mapped_pgm.h"

namespace Lumo {

namespace {

// A format's reader together with the file it reads from.
class FileSource : public RowSource {
public:
    FileSource(const std::string& path, const ReadLimits& limits) : file(path, std::ios::in | std::ios::binary) {
        if (!file.good()) throw Exceptions::Image_IO::OpenError(path, "for reading", errno);
        // A directory opens, but every read of it fails: say so, not that the image is missing.
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            throw Exceptions::Image_IO::OpenError(path, "for reading", EISDIR);
        reader = open_image_reader(file, limits);
    }

    int x_size() const override { return reader->x_size(); }
    int y_size() const override { return reader->y_size(); }
    int channels() const override { return reader->channels(); }
    bool is_2_byte() const override { return reader->is_2_byte(); }
    void read_pixel_lines(unsigned char* data, unsigned long rows) override { reader->read_pixel_lines(data, rows); }
    void read_pixel_lines(unsigned short* data, unsigned long rows) override { reader->read_pixel_lines(data, rows); }
    LentRows borrow_rows() override { return reader->borrow_rows(); }
    void release_rows_before(long long row) override { reader->release_rows_before(row); }

private:
    std::ifstream file;
    std::unique_ptr<RowSource> reader;  // after `file`, which it reads
};

}  // namespace

std::unique_ptr<RowSource> open_image_file(const std::string& path, const ReadLimits& limits) {
    std::unique_ptr<RowSource> mapped = MappedPgm::open(path);
    if (mapped) return mapped;
    return std::unique_ptr<RowSource>(new FileSource(path, limits));
}

}  // namespace Lumo
