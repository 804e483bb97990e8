#include "progs/corner_list.h"

#include <charconv>
#include <cstddef>
#include <cstring>

#include "progs/decimal_text.h"

using decimal_text::write_number;

// The corners come row by row, so each row's " y\n" is formatted once. The
// lines are written straight into memory: the stream's locale-aware
// formatting costs more than detection.
char* format_corner_lines(const Lumo::ImageRef* first, const Lumo::ImageRef* last, char* out) {
    char row_text[13];  // " y\n"
    std::size_t row_length = 0;
    int row = 0;
    for (const Lumo::ImageRef* c = first; c != last; ++c) {
        if (row_length == 0 || c->y != row) {
            row = c->y;
            row_text[0] = ' ';
            char* const row_end = std::to_chars(row_text + 1, row_text + 12, row).ptr;
            *row_end = '\n';
            row_length = static_cast<std::size_t>(row_end + 1 - row_text);
        }
        out = write_number(out, c->x);
        std::memcpy(out, row_text, row_length);
        out += row_length;
    }
    return out;
}
