// PNM header machinery: error codes and texts, and the white-space and
// comment skipper used between header fields.
#pragma once

#include <istream>
#include <string>

namespace Lumo {
namespace PNM {
namespace Internal {

// Codes below 256 are defects of the file; from 256 on they are requests the
// reader's own callers should never make.
enum ErrorCode {
    NOT_A_PNM = 1,
    EOF_IN_HEADER = 2,
    EOF_IN_DATA = 3,
    BAD_SIZE = 4,
    BAD_MAXVAL = 5,
    BAD_HEADER_NUMBER = 7,
    UNTERMINATED_HEADER = 8,
    BAD_SAMPLE = 10,
    SAMPLE_ABOVE_MAXVAL = 12,
    BAD_BIT = 13,
    NOT_TWO_BYTE = 258,
    NOT_ONE_BYTE = 259,
    READ_PAST_END = 260,
};

std::string pnm_error_text(int code);

// Throws MalformedImage with the text for `code`.
[[noreturn]] void fail(int code);
// Throws MalformedImage with a text of its own (for PAM headers, which name
// the field or value at fault).
[[noreturn]] void fail(const std::string& text);

}  // namespace Internal

// Skips white space and '#' comments (to the end of their line). True when a
// character other than those follows (left unread), false at the end of data.
bool skip_space_and_comments(std::istream& in);

}  // namespace PNM
}  // namespace Lumo
