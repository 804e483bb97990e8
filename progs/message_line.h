// The lines the tool writes on standard error. Whatever a message holds (a
// file name, a quoted option value, bytes of a damaged header), it takes one
// line and cannot drive the terminal: control bytes, backslashes and bytes
// that are not UTF-8 are written C-style (\n, \t, \\, \x1b).
#pragma once

#include <string>

// `text` with every byte that is not printable UTF-8 escaped as above;
// printable UTF-8 (other languages' file names) is kept as it is.
std::string escaped_text(const std::string& text);

// "Error: " + the escaped text, without the newline.
std::string error_line(const std::string& text);
// "Warning: " + the escaped text, without the newline.
std::string warning_line(const std::string& text);

// The second line after a usage error.
extern const char* const help_hint_line;
