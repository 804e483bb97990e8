// Decimal integers written straight into a character buffer, for the text
// outputs that write hundreds of thousands of numbers: the stream's
// locale-aware formatting costs more than detection.
#pragma once

#include <charconv>
#include <cstring>

namespace decimal_text {

// Room any int needs: a sign and ten digits.
constexpr int max_int_length = 11;

// The decimal text of 0 to 9999, left-aligned in four bytes: columns of
// images up to 10000 pixels wide, and every score of a threshold >= 0, are
// then one copy each, where formatting them digit by digit costs more than a
// third of a whole corner list.
struct SmallNumbers {
    char text[10000][4];
    SmallNumbers() {
        for (int v = 0; v < 10000; ++v) {
            std::memset(text[v], 0, sizeof text[v]);
            std::to_chars(text[v], text[v] + sizeof text[v], v);
        }
    }
};

// Writes v at p, which has room for max_int_length bytes, and returns the end.
inline char* write_number(char* p, int v) {
    static const SmallNumbers small;
    if (v < 0 || v >= 10000) return std::to_chars(p, p + max_int_length, v).ptr;
    std::memcpy(p, small.text[v], 4);
    return p + 1 + (v >= 10) + (v >= 100) + (v >= 1000);
}

}  // namespace decimal_text
