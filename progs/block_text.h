// Text of one line an item, formatted straight into a block of memory and
// written a block at a time: the stream's own formatting of hundreds of
// thousands of numbers costs more than detection.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <vector>

// Writes the lines of items [0, count) to `out`. `format(begin, end, at)`
// writes the lines of items [begin, end) at `at`, which has room for
// `longest_line` bytes an item, and returns the end of the text. The first
// `skip` bytes of the text are left out (a separator the first line does
// not take).
template <class Format>
void write_in_blocks(std::size_t count, std::size_t longest_line, Format format, std::ostream& out,
                     std::size_t skip = 0) {
    const std::size_t block_items = std::max<std::size_t>(1, 65536 / longest_line);
    std::vector<char> block(block_items * longest_line);
    for (std::size_t begin = 0; begin < count; begin += block_items) {
        const std::size_t end = std::min(count, begin + block_items);
        const char* text_end = format(begin, end, block.data());
        const std::size_t left_out = begin == 0 ? skip : 0;
        out.write(block.data() + left_out, text_end - block.data() - static_cast<std::ptrdiff_t>(left_out));
    }
}
