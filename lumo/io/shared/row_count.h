// The rows a row-fed writer has taken, against the image's height: more rows
// than the height, rows after the end and an end before the last row are the
// caller's faults, refused with WriteError; so is going on after a failure
// the writer reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Lumo {

class RowCount {
public:
    // `format` begins the messages ("PNG" gives "Error writing PNG: ...").
    RowCount(std::string format, int height);

    // Counts `count` more rows, or throws before counting any.
    void take(std::size_t count);
    // Throws unless every row came, and then refuses anything more.
    void close();
    // The writer failed: refuses anything more.
    void mark_failed() { failed = true; }

private:
    [[noreturn]] void refuse(const std::string& text) const;

    std::string format;
    std::uint64_t height;
    std::uint64_t taken = 0;
    bool closed = false;
    bool failed = false;
};

}  // namespace Lumo
