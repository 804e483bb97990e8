/*
 * Reads a mark's colour from the command line's text, trying the table of names first and then the
 * form #rrggbb. The same table supplies the list of names, so a colour added to it is both
 * accepted and listed.
 */
#include "progs/mark_style.h"

#include <cctype>
#include <cstddef>

using Lumo::Rgb;

namespace {

struct NamedColour {
    // Must be in lower case: the comparison lowers only the user's text.
    const char* name;
    Rgb<unsigned char> value;
};

// Full-strength colours that stand out on photographs ("green" is the pure
// one, brighter than the web's green).
const NamedColour named_colours[] = {
    {"red", {255, 0, 0}},      {"green", {0, 255, 0}},   {"blue", {0, 0, 255}},
    {"yellow", {255, 255, 0}}, {"cyan", {0, 255, 255}},  {"magenta", {255, 0, 255}},
    {"orange", {255, 165, 0}}, {"white", {255, 255, 255}}, {"black", {0, 0, 0}},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equal_ignoring_case(const std::string& text, const char* name) {
    std::size_t i = 0;
    // The cast matters, as tolower is undefined for negative char values.
    for (; i < text.size() && name[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) return false;
    return i == text.size() && name[i] == '\0';
}

}  // namespace

bool parse_mark_colour(const std::string& text, Rgb<unsigned char>& colour) {
    for (const NamedColour& named : named_colours)
        if (equal_ignoring_case(text, named.name)) {
            colour = named.value;
            return true;
        }
    if (text.size() != 7 || text[0] != '#') return false;
    unsigned char channels[3];
    for (int i = 0; i < 3; ++i) {
        // In "#ffa500" the middle pair gives 10 and 5, hence 16 * 10 + 5 = 165.
        const int high = hex_digit(text[1 + 2 * i]), low = hex_digit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return false;
        channels[i] = static_cast<unsigned char>(16 * high + low);
    }
    // Set only once all six digits are valid, so a refused text leaves the caller's colour
    // unchanged.
    colour = Rgb<unsigned char>(channels[0], channels[1], channels[2]);
    return true;
}

std::string mark_colour_names() {
    std::string names;
    for (const NamedColour& named : named_colours) names += (names.empty() ? "" : ", ") + std::string(named.name);
    return names;
}
