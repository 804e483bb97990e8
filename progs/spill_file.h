// Text set aside in a temporary file until its turn comes: the corner marks
// that follow a streamed image, which cost no memory however many there are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ostream>

class SpillFile {
public:
    // Throws WriteError when no temporary file can be made.
    SpillFile();
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    void append(const char* data, std::size_t count);
    // Writes everything appended so far to `out`.
    void copy_to(std::ostream& out);

private:
    [[noreturn]] void fail();

    std::FILE* file;
};
