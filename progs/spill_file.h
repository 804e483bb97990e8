// Bytes set aside in a temporary file until their turn comes: the corner
// marks that follow a streamed image, the picture rows that wait for a
// selection of corners; they cost no memory however many there are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <ostream>

class SpillFile {
public:
    // Throws WriteError when no temporary file can be made.
    SpillFile();
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    void append(const char* data, std::size_t count);
    // Hands everything appended so far to `take` in blocks whose sizes are
    // multiples of `record_size` (records are never split).
    void replay(std::size_t record_size, const std::function<void(const char*, std::size_t)>& take);
    // Writes everything appended so far to `out`.
    void copy_to(std::ostream& out);
    // Reads everything appended so far from its start, `count` bytes a call;
    // throws WriteError when fewer are left.
    void start_reading();
    void read(char* data, std::size_t count);

private:
    [[noreturn]] void fail();

    std::FILE* file;
};
