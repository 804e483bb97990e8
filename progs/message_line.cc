#include "progs/message_line.h"

#include <cstdio>

namespace {

std::string hex_escape(unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// The escape of a byte below 0x80 that is not printed as it is; empty for a printable one.
std::string ascii_escape(unsigned char byte) {
    switch (byte) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\v': return "\\v";
        case '\\': return "\\\\";
        default: break;
    }
    return byte < 0x20 || byte == 0x7f ? hex_escape(byte) : std::string();
}

// The length of the well-formed UTF-8 sequence at `at` (2 to 4 bytes) that
// is not a C1 control (U+0080 to U+009F, which some terminals obey); 0 otherwise.
std::size_t printable_sequence(const std::string& text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned long code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80) return 0;
        code = code << 6 | (next & 0x3f);
    }
    // Overlong forms, surrogates, past U+10FFFF and the C1 controls are escaped.
    const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
    if (code <= 0x9f) return 0;
    return length;
}

}  // namespace

std::string escaped_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            const std::string escape = ascii_escape(byte);
            out += escape.empty() ? std::string(1, text[at]) : escape;
            ++at;
            continue;
        }
        const std::size_t length = printable_sequence(text, at);
        if (length == 0) {
            out += hex_escape(byte);
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string error_line(const std::string& text) { return "Error: " + escaped_text(text); }

std::string warning_line(const std::string& text) { return "Warning: " + escaped_text(text); }

const char* const help_hint_line = "Try 'segcorner --help' for more information.";
