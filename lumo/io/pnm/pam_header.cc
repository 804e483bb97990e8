/*
 * Parses a PAM header line by line into a pam_header, refusing whatever it does not understand.
 * Each line is trimmed and split at its first white space into keyword and value. Number fields
 * are looked up in a table, TUPLTYPE texts are collected, and ENDHDR ends the loop. Missing fields
 * and the match with the tuple type are checked only after that, because the fields may come in
 * any order. Refusals go through fail, which throws, so a returned header has passed all the
 * checks.
 */
#include "lumo/io/pnm/pam_header.h"

#include <cctype>
#include <climits>

#include "lumo/io/pnm/pnm_header.h"

namespace Lumo {
namespace PNM {
namespace Internal {

namespace {

using traits = std::char_traits<char>;

// Header lines are short; a longer one is not a header.
constexpr std::size_t max_line = 1024;

// One line without its line feed; false at the end of the data.
bool read_line(std::istream& in, std::string& line) {
    line.clear();
    for (;;) {
        const int c = in.get();
        // A last line without a line feed counts as the end of the data, so an ENDHDR that stops
        // the file right there is refused.
        if (traits::eq_int_type(c, traits::eof())) return false;
        if (c == '\n') return true;
        // Checked before the byte is added: 1024 bytes pass, and one more that is not a line feed
        // throws. This bounds the memory a file without line feeds can take.
        if (line.size() == max_line) fail("PAM header line longer than " + std::to_string(max_line) + " bytes.");
        line += static_cast<char>(c);
    }
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// A decimal number from 1 to `largest`, or 0 for anything else.
int header_number(const std::string& value, long long largest) {
    // Ten digits are enough for INT_MAX (2147483647) and cannot overflow the long long. Leading
    // zeros count as digits, so 00000000255, with eleven, gives 0.
    if (value.empty() || value.size() > 10) return 0;
    long long number = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        number = number * 10 + (c - '0');
    }
    return number <= largest ? static_cast<int>(number) : 0;
}

struct number_field {
    const char* keyword;
    int pam_header::*member;
    long long largest;
};

const number_field number_fields[] = {
    {"WIDTH", &pam_header::width, INT_MAX},
    {"HEIGHT", &pam_header::height, INT_MAX},
    {"DEPTH", &pam_header::depth, 65535},
    {"MAXVAL", &pam_header::maxval, 65535},
};

struct tuple_type {
    const char* name;
    int depth;
    int channels;
    bool black_and_white;
};

// A depth one above the channels means that the last sample of each pixel is alpha.
const tuple_type tuple_types[] = {
    {"BLACKANDWHITE", 1, 1, true}, {"BLACKANDWHITE_ALPHA", 2, 1, true},
    {"GRAYSCALE", 1, 1, false},    {"GRAYSCALE_ALPHA", 2, 1, false},
    {"RGB", 3, 3, false},          {"RGB_ALPHA", 4, 3, false},
};

}  // namespace

pam_header read_pam_header(std::istream& in) {
    pam_header header;
    std::string line, tuple;
    bool has_tuple = false;
    // The rest of the magic's line carries nothing.
    if (!read_line(in, line)) fail(EOF_IN_HEADER);
    for (;;) {
        if (!read_line(in, line)) fail(EOF_IN_HEADER);
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        std::size_t split = 0;
        while (split < text.size() && !std::isspace(static_cast<unsigned char>(text[split]))) ++split;
        const std::string keyword = text.substr(0, split);
        const std::string value = trimmed(text.substr(split));
        if (keyword == "ENDHDR") break;
        if (keyword == "TUPLTYPE") {
            // Repeated TUPLTYPE lines make one type, joined by spaces.
            tuple += (has_tuple ? " " : "") + value;
            // Kept apart from the text, so that a TUPLTYPE without a value is reported as an
            // unsupported type and not as a missing line.
            has_tuple = true;
            continue;
        }
        const number_field* field = nullptr;
        for (const number_field& f : number_fields)
            if (keyword == f.keyword) field = &f;
        if (field == nullptr) fail("PAM header line not understood: \"" + text + "\".");
        // A repeated field replaces the earlier value. Since 0 is refused here, a field still 0
        // after the loop was never given.
        header.*(field->member) = header_number(value, field->largest);
        if (header.*(field->member) == 0)
            fail("PAM header field " + keyword + " is not a number from 1 to " + std::to_string(field->largest) + ".");
    }

    if (header.width == 0) fail("PAM header has no WIDTH.");
    if (header.height == 0) fail("PAM header has no HEIGHT.");
    if (header.depth == 0) fail("PAM header has no DEPTH.");
    if (header.maxval == 0) fail("PAM header has no MAXVAL.");
    if (!has_tuple) fail("PAM header has no TUPLTYPE.");

    for (const tuple_type& type : tuple_types) {
        if (tuple != type.name) continue;
        if (header.depth != type.depth)
            fail("PAM depth " + std::to_string(header.depth) + " does not fit tuple type " + tuple + ".");
        if (type.black_and_white && header.maxval != 1)
            fail("PAM maxval " + std::to_string(header.maxval) + " does not fit tuple type " + tuple + ".");
        header.channels = type.channels;
        return header;
    }
    // Joined types end here too: lines RGB and ALPHA make "RGB ALPHA", which is no name in the
    // table.
    fail("PAM tuple type \"" + tuple + "\" is not supported.");
}

}  // namespace Internal
}  // namespace PNM
}  // namespace Lumo
