#include "lumo/pipeline/image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "lumo/exceptions.h"
#include "lumo/forwarding_source.h"
#include "lumo/io/image_io.h"
#include "lumo/pipeline/raw_pgm_file.h"

namespace Lumo {

namespace {

// A format's reader together with the file it reads from.
class FileSource : public ForwardingSource {
public:
    FileSource(const std::string& path, const ReadLimits& limits) : file(path, std::ios::in | std::ios::binary) {
        if (!file.good()) throw Exceptions::Image_IO::OpenError(path, "for reading", errno);
        // A directory opens, but every read of it fails: say so, not that the image is missing.
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            throw Exceptions::Image_IO::OpenError(path, "for reading", EISDIR);
        reader = open_image_reader(file, limits);
    }
    ~FileSource() override { reader.reset(); }  // before the file it reads

private:
    std::ifstream file;
};

}  // namespace

std::unique_ptr<RowSource> open_image_file(const std::string& path, const ReadLimits& limits) {
    std::unique_ptr<RowSource> raw_pgm = RawPgmFile::open(path);
    if (raw_pgm) return raw_pgm;
    return std::unique_ptr<RowSource>(new FileSource(path, limits));
}

}  // namespace Lumo
