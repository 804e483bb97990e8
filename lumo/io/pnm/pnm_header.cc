/*
 * Turns error codes into MalformedImage exceptions and skips what may stand between header fields.
 * Both forms of fail put the same prefix before their text and never return, so parsing code needs
 * no path after them. The skipper throws nothing of its own at the end of data but returns false,
 * which leaves the choice of error to its caller.
 */
#include "lumo/io/pnm/pnm_header.h"

#include <cctype>

#include "lumo/exceptions.h"

namespace Lumo {
namespace PNM {
namespace Internal {

std::string pnm_error_text(int code) {
    std::string text;
    switch (code) {
        case NOT_A_PNM: text = "Not a PNM."; break;
        case EOF_IN_HEADER: text = "EOF in header."; break;
        case EOF_IN_DATA: text = "EOF in data."; break;
        case BAD_SIZE: text = "Bad size specified."; break;
        case BAD_MAXVAL: text = "Invalid colour MAXVAL."; break;
        case BAD_HEADER_NUMBER: text = "Header field is not a number."; break;
        case UNTERMINATED_HEADER: text = "Unterminated header."; break;
        case BAD_SAMPLE: text = "Sample is not a number."; break;
        case SAMPLE_ABOVE_MAXVAL: text = "Sample above maxval."; break;
        case BAD_BIT: text = "Bit is neither 0 nor 1."; break;
        case NOT_TWO_BYTE: text = "internal error: This is not a 2 byte PNM."; break;
        case NOT_ONE_BYTE: text = "internal error: This is not a 1 byte PNM."; break;
        case READ_PAST_END: text = "internal error: Trying to read past the end of the file."; break;
        // The codes have gaps, so a number such as 6 ends up here.
        default: text = "internal error: Not a valid error."; break;
    }
    return "Error in PNM image: " + text;
}

void fail(int code) { throw Exceptions::Image_IO::MalformedImage(pnm_error_text(code)); }

void fail(const std::string& text) { throw Exceptions::Image_IO::MalformedImage("Error in PNM image: " + text); }

}  // namespace Internal

bool skip_space_and_comments(std::istream& in) {
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) return false;
        if (c == '#') {
            int d;
            do {
                d = in.get();
                // A comment cut off by the end of the data counts as the end, as nothing can
                // follow it.
                if (d == std::char_traits<char>::eof()) return false;
            } while (d != '\n');
        } else if (!std::isspace(c)) {
            // Put back so that the caller's next read starts with this character.
            in.unget();
            return true;
        }
    }
}

}  // namespace PNM
}  // namespace Lumo
