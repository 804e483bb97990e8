#include "progs/svg_overlay.h"

#include <cstring>
#include <string>

#include "progs/decimal_text.h"
#include "progs/png_data_uri.h"

using decimal_text::max_int_length;
using decimal_text::write_number;

namespace {

void write_circles(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores, std::ostream& out) {
    static const char start[] = "<circle cx=\"", middle[] = ".5\" cy=\"",
                      end[] = ".5\" r=\"3\" data-score=\"", close[] = "\"/>\n";
    constexpr std::size_t block_size = 65536;
    constexpr std::size_t longest_line = sizeof start + sizeof middle + sizeof end + sizeof close + 3 * max_int_length;
    std::vector<char> block(block_size);
    char* const first = block.data();
    char* p = first;
    const auto put = [&p](const char* text, std::size_t length) {
        std::memcpy(p, text, length);
        p += length;
    };
    for (std::size_t i = 0; i < corners.size(); ++i) {
        put(start, sizeof start - 1);
        p = write_number(p, corners[i].x);
        put(middle, sizeof middle - 1);
        p = write_number(p, corners[i].y);
        put(end, sizeof end - 1);
        p = write_number(p, scores[i]);
        put(close, sizeof close - 1);
        if (static_cast<std::size_t>(first + block_size - p) < longest_line) {
            out.write(first, p - first);
            p = first;
        }
    }
    out.write(first, p - first);
}

// The picture is drawn pixel for pixel (no smoothing when zoomed), the
// circles over it with a stroke one pixel wide.
void write_document(Lumo::ImageRef size, const std::string& png, const std::vector<Lumo::ImageRef>& corners,
                    const std::vector<int>& scores, std::ostream& out) {
    const std::string width = std::to_string(size.x), height = std::to_string(size.y);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
        << width << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << "<image width=\"" << width << "\" height=\"" << height
        << "\" style=\"image-rendering:pixelated\" xlink:href=\"";
    write_png_data_uri(png, out);
    out << "\"/>\n<g fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\">\n";
    write_circles(corners, scores, out);
    out << "</g>\n</svg>\n";
}

}  // namespace

void write_svg_overlay(const Lumo::BasicImage<unsigned char>& image, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out) {
    write_document(image.size(), encode_png_grey(image), corners, scores, out);
}

void write_svg_overlay(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image,
                       const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                       std::ostream& out) {
    write_document(image.size(), encode_png_rgb(image), corners, scores, out);
}
