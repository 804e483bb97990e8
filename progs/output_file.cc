#include "progs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "lumo/exceptions.h"
#include "progs/temporary_files.h"

namespace {

// Read before main, while the process has one thread: umask can only be read by setting it.
const mode_t process_umask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

std::string directory_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write to `name` would reach: symbolic links followed to their
// end, which need not exist yet.
std::string link_target(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = readlink(path.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return path;
        const std::string link(text.data(), static_cast<std::size_t>(length));
        path = link[0] == '/' ? link : directory_of(path) + link;
    }
    throw Lumo::Exceptions::Image_IO::OpenError(name, "for writing", ELOOP);
}

}  // namespace

OutputFile::OutputFile(const std::string& name) : shown(name.empty() ? "standard output" : name) {
    setp(buffer, buffer + sizeof buffer);
    if (name.empty()) {
        fd = STDOUT_FILENO;
        return;
    }
    target = link_target(name);
    struct stat status;
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) throw Lumo::Exceptions::Image_IO::OpenError(name, "for writing", EISDIR);
    if (exists && !S_ISREG(status.st_mode)) {
        fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) throw Lumo::Exceptions::Image_IO::OpenError(name, "for writing", errno);
        return;
    }
    // Replacing needs only the directory's permission; a file the user
    // may not write is refused all the same, as opening it would be.
    if (exists && access(target.c_str(), W_OK) != 0)
        throw Lumo::Exceptions::Image_IO::OpenError(name, "for writing", errno);
    // Unnamed where the file system allows, so that nothing is seen of a
    // write in progress, even one ended by SIGKILL.
    fd = temporary_files::create_unnamed(directory_of(target));
    if (fd >= 0) {
        unnamed = true;
    } else {
        std::string name_template =
            directory_of(target) + "." + target.substr(directory_of(target).size(), 200) + ".XXXXXX";
        fd = temporary_files::create(name_template);
        if (fd < 0) throw Lumo::Exceptions::Image_IO::OpenError(name, "for writing", errno);
        temporary = name_template;
    }
    if (exists) {
        // Owner first: changing it may clear the set-user-ID bits. New
        // content does not inherit the set-user-ID and set-group-ID bits.
        (void)!fchown(fd, status.st_uid, status.st_gid);
        (void)!fchmod(fd, status.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    } else {
        (void)!fchmod(fd, 0666 & ~process_umask);
    }
}

OutputFile::~OutputFile() {
    if (!committed) discard();
}

void OutputFile::discard() {
    if (fd > STDERR_FILENO) close(fd);
    fd = -1;
    unnamed = false;
    if (!temporary.empty()) temporary_files::remove(temporary);
    temporary.clear();
}

void OutputFile::fail(int error_number) {
    discard();
    committed = true;  // nothing left to clean up
    throw Lumo::Exceptions::Image_IO::WriteError(shown + ": " + std::strerror(error_number));
}

void OutputFile::commit() {
    if (!flush_buffer()) fail(write_errno);
    if (unnamed) {
        if (fsync(fd) != 0 || !temporary_files::link_over(fd, target)) {
            const int error_number = errno;
            close(fd);
            fd = -1;
            fail(error_number);
        }
        const int closed = close(fd);
        fd = -1;
        unnamed = false;
        if (closed != 0) fail(errno);
    } else if (!temporary.empty()) {
        if (fsync(fd) != 0 || close(fd) != 0) {
            const int error_number = errno;
            fd = -1;
            fail(error_number);
        }
        fd = -1;
        if (!temporary_files::rename_over(temporary, target)) fail(errno);
        temporary.clear();
    } else if (fd > STDERR_FILENO) {
        const int closed = close(fd);
        fd = -1;
        if (closed != 0) fail(errno);
    }
    committed = true;
}

bool OutputFile::write_out(const char* data, std::size_t count) {
    if (write_errno != 0) return false;
    while (count > 0) {
        const ssize_t written = write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            write_errno = errno;
            return false;
        }
        if (written == 0) {
            write_errno = EIO;
            return false;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::flush_buffer() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer, buffer + sizeof buffer);
    return write_out(buffer, pending);
}

OutputFile::int_type OutputFile::overflow(int_type c) {
    if (!flush_buffer()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// Blocks larger than the buffer go straight on.
std::streamsize OutputFile::xsputn(const char* data, std::streamsize count) {
    if (count <= epptr() - pptr()) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    if (!flush_buffer()) return 0;
    if (count < static_cast<std::streamsize>(sizeof buffer)) return xsputn(data, count);
    return write_out(data, static_cast<std::size_t>(count)) ? count : 0;
}

int OutputFile::sync() { return flush_buffer() ? 0 : -1; }
