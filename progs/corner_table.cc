/*
 * Turns corners and their scores into text lines, and builds the JSON text that goes round them.
 * The form given at run time picks an instance of one template, so the lengths of separators are
 * compile-time constants in the loop. Lines go straight into the caller's buffer without a
 * terminating zero; the returned end marks where the text stops.
 */
#include "progs/corner_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "progs/decimal_text.h"

using decimal_text::max_int_length;
using decimal_text::write_number;

namespace {

// The text around the three numbers of a line, as constants so that every
// copy below has a fixed length.
struct ScoredListForm {
    static constexpr char lead[] = "", separator[] = " ", tail[] = "\n";
};
struct CsvForm {
    static constexpr char lead[] = "", separator[] = ",", tail[] = "\n";
};
struct JsonForm {
    static constexpr char lead[] = ",\n[", separator[] = ", ", tail[] = "]";
};

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
    // N counts the literal's closing zero, which is left out: ",\n[" has N = 4 and copies 3 bytes.
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// The corners come row by row, so each row's "separator y separator" is
// formatted once, and copied as a fixed 16 bytes of which the row's text is
// the start.
template <class Form>
char* format_lines(const Lumo::ImageRef* first, const Lumo::ImageRef* last, const int* scores, char* end) {
    constexpr std::size_t row_room = 16;
    static_assert(2 * (sizeof Form::separator - 1) + max_int_length <= row_room, "row text too long");
    // Counts all 16 bytes copied, not just the row's text; JSON, the longest, comes to 4 + 16 + 2
    // + 22 = 44.
    static_assert(sizeof Form::lead + row_room + sizeof Form::tail + 2 * max_int_length <= longest_table_line,
                  "line too long");
    char row_text[row_room] = {};
    std::size_t row_length = 0;
    int row = 0;
    for (const Lumo::ImageRef* c = first; c != last; ++c, ++scores) {
        // Length 0 means nothing is formatted yet; without that test a first corner in row 0 would
        // get no row text.
        if (row_length == 0 || c->y != row) {
            row = c->y;
            char* p = put(write_number(put(row_text, Form::separator), row), Form::separator);
            row_length = static_cast<std::size_t>(p - row_text);
        }
        end = put(end, Form::lead);
        end = write_number(end, c->x);
        // For CSV with x = 12, y = 7 and score 45, row_text starts with ",7," and row_length is 3:
        // the score lands 3 bytes on, over the surplus, giving "12,7,45\n".
        std::memcpy(end, row_text, row_room);
        end = put(write_number(end + row_length, *scores), Form::tail);
    }
    return end;
}

}  // namespace

char* format_table_lines(TableForm form, const Lumo::ImageRef* first, const Lumo::ImageRef* last, const int* scores,
                         char* out) {
    switch (form) {
        case TableForm::ScoredList: return format_lines<ScoredListForm>(first, last, scores, out);
        case TableForm::Csv: return format_lines<CsvForm>(first, last, scores, out);
        case TableForm::Json: return format_lines<JsonForm>(first, last, scores, out);
    }
    return out;
}

std::string corner_json_head(const CornerRunInfo& info) {
    std::string head = "{\"width\": " + std::to_string(info.image_size.x) +
                       ", \"height\": " + std::to_string(info.image_size.y) + ", \"n\": " + std::to_string(info.n) +
                       ", \"threshold\": " + std::to_string(info.threshold) +
                       ", \"nonmax\": " + (info.nonmax ? "true" : "false");
    if (info.max_corners > 0) head += ", \"max_corners\": " + std::to_string(info.max_corners);
    if (info.grid > 0) head += ", \"grid\": " + std::to_string(info.grid);
    return head + ", \"columns\": [\"x\", \"y\", \"score\"], \"corners\": [";
}

// With corners, the bracket goes on a line of its own after the last one.
const char* corner_json_tail(bool any_corners) { return any_corners ? "\n]}\n" : "]}\n"; }

