#include "progs/corner_table.h"

#include <cstddef>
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
    static constexpr char first_lead[] = "", lead[] = "", separator[] = " ", tail[] = "\n";
};
struct CsvForm {
    static constexpr char first_lead[] = "", lead[] = "", separator[] = ",", tail[] = "\n";
};
struct JsonForm {
    static constexpr char first_lead[] = "\n[", lead[] = ",\n[", separator[] = ", ", tail[] = "]";
};

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// All lines through one large block and one write per block, as the plain
// list does. The corners come row by row, so each row's "separator y
// separator" is formatted once, and copied as a fixed 16 bytes of which the
// row's text is the start.
template <class Form>
void write_lines(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores, std::ostream& out) {
    constexpr std::size_t row_room = 16;
    static_assert(2 * (sizeof Form::separator - 1) + max_int_length <= row_room, "row text too long");
    constexpr std::size_t block_size = 65536,
                          longest_line = sizeof Form::first_lead + sizeof Form::lead + row_room + sizeof Form::tail +
                                         2 * max_int_length;
    std::vector<char> block(block_size);
    char* const start = block.data();
    char* end = start;
    char row_text[row_room] = {};
    std::size_t row_length = 0;
    int row = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Lumo::ImageRef& c = corners[i];
        if (row_length == 0 || c.y != row) {
            row = c.y;
            char* p = put(write_number(put(row_text, Form::separator), row), Form::separator);
            row_length = static_cast<std::size_t>(p - row_text);
        }
        end = i == 0 ? put(end, Form::first_lead) : put(end, Form::lead);
        end = write_number(end, c.x);
        std::memcpy(end, row_text, row_room);
        end = put(write_number(end + row_length, scores[i]), Form::tail);
        if (static_cast<std::size_t>(start + block_size - end) < longest_line) {
            out.write(start, end - start);
            end = start;
        }
    }
    out.write(start, end - start);
}

}  // namespace

void write_scored_corner_list(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                              std::ostream& out) {
    write_lines<ScoredListForm>(corners, scores, out);
}

void write_corner_csv(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                      std::ostream& out) {
    out << "x,y,score\n";
    write_lines<CsvForm>(corners, scores, out);
}

void write_corner_json(const CornerRunInfo& info, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out) {
    std::string head = "{\"width\": " + std::to_string(info.image_size.x) +
                       ", \"height\": " + std::to_string(info.image_size.y) + ", \"n\": " + std::to_string(info.n) +
                       ", \"threshold\": " + std::to_string(info.threshold) +
                       ", \"nonmax\": " + (info.nonmax ? "true" : "false");
    if (info.max_corners > 0) head += ", \"max_corners\": " + std::to_string(info.max_corners);
    if (info.grid > 0) head += ", \"grid\": " + std::to_string(info.grid);
    head += ", \"columns\": [\"x\", \"y\", \"score\"], \"corners\": [";
    out << head;
    if (corners.empty()) {
        out << "]}\n";
        return;
    }
    write_lines<JsonForm>(corners, scores, out);
    out << "\n]}\n";
}
