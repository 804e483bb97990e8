#include "progs/corner_list.h"

#include <charconv>
#include <cstddef>
#include <cstring>

#include "progs/decimal_text.h"

using decimal_text::write_number;

// A single flush at the end instead of one per line. The lines are written
// straight into a large block: the stream's locale-aware formatting costs
// more than detection. The corners come row by row, so each row's " y\n" is
// formatted once.
void write_corner_list(const std::vector<Lumo::ImageRef>& corners, std::ostream& out) {
    constexpr std::size_t block_size = 65536, longest_line = 24;  // two ints, a space and a line feed
    std::vector<char> block(block_size);
    char* const start = block.data();
    char* end = start;
    char row_text[13];  // " y\n"
    std::size_t row_length = 0;
    int row = 0;
    for (const Lumo::ImageRef& c : corners) {
        if (row_length == 0 || c.y != row) {
            row = c.y;
            row_text[0] = ' ';
            char* const row_end = std::to_chars(row_text + 1, row_text + 12, row).ptr;
            *row_end = '\n';
            row_length = static_cast<std::size_t>(row_end + 1 - row_text);
        }
        end = write_number(end, c.x);
        std::memcpy(end, row_text, row_length);
        end += row_length;
        if (static_cast<std::size_t>(start + block_size - end) < longest_line) {
            out.write(start, end - start);
            end = start;
        }
    }
    out.write(start, end - start);
}
