// The header of a PAM file (P7): keyword lines from the one after the magic
// to ENDHDR, and the tuple types the reader takes.
#pragma once

#include <istream>
#include <string>

namespace Lumo {
namespace PNM {
namespace Internal {

struct pam_header {
    int width = 0;
    int height = 0;
    int depth = 0;  // samples per pixel in the file
    int maxval = 0;
    int channels = 0;  // samples per pixel kept: 1 (grey) or 3 (red, green, blue); alpha is dropped
};

// Reads the header from just after "P7" up to and including the line feed
// after ENDHDR, and checks it against its tuple type: BLACKANDWHITE (maxval
// 1), GRAYSCALE and RGB, each with or without _ALPHA, at the depth the type
// has. Anything else is refused with a message that names it.
pam_header read_pam_header(std::istream& in);

}  // namespace Internal
}  // namespace PNM
}  // namespace Lumo
