/*
 * Wraps one std::tmpfile stream that is written first and read afterwards, either in blocks
 * through a callback or in pieces of the caller's size after start_reading. Both ways flush and
 * rewind first, because stdio needs that between writing and reading on one stream.
 */
#include "progs/spill_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "lumo/exceptions.h"

SpillFile::SpillFile() : file(std::tmpfile()) {
    if (file == nullptr) fail();
}

SpillFile::~SpillFile() { std::fclose(file); }

void SpillFile::append(const char* data, std::size_t count) {
    if (count > 0 && std::fwrite(data, 1, count, file) != count) fail();
}

void SpillFile::replay(std::size_t record_size, const std::function<void(const char*, std::size_t)>& take) {
    if (std::fflush(file) != 0) fail();
    std::rewind(file);
    // The block is the largest multiple of record_size within 65536 bytes, but at least one
    // record: 6-byte records give 10922 * 6 = 65532. A record_size of 0 would divide by zero.
    std::vector<char> block(std::max<std::size_t>(1, 65536 / record_size) * record_size);
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) take(block.data(), got);
    if (std::ferror(file)) fail();
}

void SpillFile::copy_to(std::ostream& out) {
    replay(1, [&out](const char* data, std::size_t count) { out.write(data, static_cast<std::streamsize>(count)); });
}

void SpillFile::start_reading() {
    if (std::fflush(file) != 0) fail();
    std::rewind(file);
}

void SpillFile::read(char* data, std::size_t count) {
    if (count > 0 && std::fread(data, 1, count, file) != count) {
        // Running out of bytes is not a stream error and need not set errno, so EIO is stored to
        // keep fail from reporting a stale one.
        if (!std::ferror(file)) errno = EIO;
        fail();
    }
}

void SpillFile::fail() {
    throw Lumo::Exceptions::Image_IO::WriteError(std::string("temporary file of the output: ") +
                                                 std::strerror(errno ? errno : EIO));
}
