// The one interface every format's reader implements: opened on a stream, it
// knows the picture's size and sample layout, then hands out whole rows,
// packed, top row first. Loading, conversion and new formats build on it.
#pragma once

#include <cstddef>

#include "lumo/exceptions.h"

namespace Lumo {

class RowSource {
public:
    virtual ~RowSource() = default;

    virtual int x_size() const = 0;
    virtual int y_size() const = 0;
    // 1 grey, 3 red, green and blue, 4 the same with alpha (which is ignored).
    virtual int channels() const = 0;
    // Whether samples have 16 bits rather than 8.
    virtual bool is_2_byte() const = 0;

    // The next `rows` rows of x_size() * channels() samples each. A reader of
    // 8-bit samples refuses the 16-bit call, and the other way round.
    virtual void read_pixel_lines(unsigned char* data, unsigned long rows) = 0;
    virtual void read_pixel_lines(unsigned short*, unsigned long) {
        throw Exceptions::Image_IO::ReadTypeMismatch(true);
    }

    // A source whose packed rows already lie in memory (a mapped file, an
    // image) lends them in place: row 0 and the bytes from one row to the
    // next. Others lend nothing, and their rows are read.
    struct LentRows {
        const unsigned char* first_row = nullptr;
        std::size_t stride = 0;
    };
    virtual LentRows borrow_rows() { return LentRows(); }
    // For a lending source: rows above `row` will not be looked at again.
    virtual void release_rows_before(long long) {}
};

}  // namespace Lumo
