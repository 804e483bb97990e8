#include "progs/png_data_uri.h"

#include <sstream>

#include "lumo/io/png/png_io.h"
#include "progs/base64_stream.h"

// The PNG bytes come from the library's writer; the error for an image
// without pixels is its own.
template <class T>
std::string encode(const Lumo::BasicImage<T>& image) {
    std::ostringstream png;
    Lumo::PNG::writePNG(image, png);
    return png.str();
}

std::string encode_png_grey(const Lumo::BasicImage<unsigned char>& image) { return encode(image); }

std::string encode_png_rgb(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image) { return encode(image); }

void write_png_data_uri(const std::string& png, std::ostream& out) {
    out << png_data_uri_prefix;
    Base64Stream text(out);
    text.sputn(png.data(), static_cast<std::streamsize>(png.size()));
    text.finish();
}
