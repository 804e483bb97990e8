#include "progs/spill_file.h"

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

void SpillFile::copy_to(std::ostream& out) {
    std::rewind(file);
    std::vector<char> block(65536);
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;)
        out.write(block.data(), static_cast<std::streamsize>(got));
    if (std::ferror(file)) fail();
}

void SpillFile::fail() {
    throw Lumo::Exceptions::Image_IO::WriteError(std::string("temporary file for the corner marks: ") +
                                                 std::strerror(errno ? errno : EIO));
}
