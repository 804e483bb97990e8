/*
 * Creates the file with mkostemp, unlinks its name while the descriptor keeps it alive, and wraps
 * that descriptor in a stream the caller owns.
 */
#include "lumo/io/shared/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Lumo {

unique_file open_temporary_file(const char* prefix) {
    const char* directory = std::getenv("TMPDIR");
    std::string name = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/" +
                       prefix + "-XXXXXX";
    const int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) return nullptr;
    unlink(name.c_str());
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        // close may change errno, so fdopen's reason is kept across it.
        const int error = errno;
        close(fd);
        errno = error;
    }
    return unique_file(file);
}

}  // namespace Lumo
