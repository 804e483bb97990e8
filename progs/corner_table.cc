#include "progs/corner_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "progs/decimal_text.h"

using decimal_text::max_int_length;
using decimal_text::write_number;

namespace {

// The text around the three numbers of a line.
struct LineForm {
    const char* first_lead;  // before the first line
    const char* lead;        // before every later line
    const char* separator;   // between two columns
    const char* tail;        // after the score
};

// Short fixed text with its length, copied without a call to strlen per line.
struct Piece {
    explicit Piece(const char* s) : text(s), length(std::strlen(s)) {}
    char* put(char* p) const {
        std::memcpy(p, text, length);
        return p + length;
    }
    const char* text;
    std::size_t length;
};

// All lines through one large block and one write per block, as the plain
// list does. The corners come row by row, so each row's "separator y
// separator" is formatted once.
void write_lines(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores, const LineForm& form,
                 std::ostream& out) {
    const Piece first_lead(form.first_lead), lead(form.lead), separator(form.separator), tail(form.tail);
    constexpr std::size_t block_size = 65536;
    const std::size_t longest_line =
        std::max(first_lead.length, lead.length) + 2 * separator.length + tail.length + 3 * max_int_length;
    std::vector<char> block(block_size);
    char* const start = block.data();
    char* end = start;
    std::vector<char> row_text(2 * separator.length + max_int_length);
    std::size_t row_length = 0;
    int row = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Lumo::ImageRef& c = corners[i];
        if (row_length == 0 || c.y != row) {
            row = c.y;
            char* p = separator.put(row_text.data());
            p = separator.put(write_number(p, row));
            row_length = static_cast<std::size_t>(p - row_text.data());
        }
        end = (i == 0 ? first_lead : lead).put(end);
        end = write_number(end, c.x);
        std::memcpy(end, row_text.data(), row_length);
        end = tail.put(write_number(end + row_length, scores[i]));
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
    write_lines(corners, scores, {"", "", " ", "\n"}, out);
}

void write_corner_csv(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                      std::ostream& out) {
    out << "x,y,score\n";
    write_lines(corners, scores, {"", "", ",", "\n"}, out);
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
    write_lines(corners, scores, {"\n[", ",\n[", ", ", "]"}, out);
    out << "\n]}\n";
}
