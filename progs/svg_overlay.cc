#include "progs/svg_overlay.h"

#include <cstring>
#include <string>

#include "progs/block_text.h"
#include "progs/decimal_text.h"

using decimal_text::max_int_length;
using decimal_text::write_number;

const char svg_picture_end[] = "\"/>\n<g fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\">\n";
const char svg_document_tail[] = "</g>\n</svg>\n";

// The picture is drawn pixel for pixel (no smoothing when zoomed), the
// circles over it with a stroke one pixel wide.
std::string svg_document_head(Lumo::ImageRef size) {
    const std::string width = std::to_string(size.x), height = std::to_string(size.y);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + ' ' + height + "\">\n" +
           "<image width=\"" + width + "\" height=\"" + height +
           "\" style=\"image-rendering:pixelated\" xlink:href=\"";
}

char* format_svg_circles(const Lumo::ImageRef* first, const Lumo::ImageRef* last, const int* scores, char* p) {
    static const char start[] = "<circle cx=\"", middle[] = ".5\" cy=\"",
                      end[] = ".5\" r=\"3\" data-score=\"", close[] = "\"/>\n";
    static_assert(sizeof start + sizeof middle + sizeof end + sizeof close + 3 * max_int_length <=
                      longest_svg_circle,
                  "circle line too long");
    const auto put = [&p](const char* text, std::size_t length) {
        std::memcpy(p, text, length);
        p += length;
    };
    for (const Lumo::ImageRef* c = first; c != last; ++c, ++scores) {
        put(start, sizeof start - 1);
        p = write_number(p, c->x);
        put(middle, sizeof middle - 1);
        p = write_number(p, c->y);
        put(end, sizeof end - 1);
        p = write_number(p, *scores);
        put(close, sizeof close - 1);
    }
    return p;
}

void write_svg_circles(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                       std::ostream& out) {
    const Lumo::ImageRef* c = corners.data();
    const int* s = scores.data();
    write_in_blocks(
        corners.size(), longest_svg_circle,
        [&](std::size_t begin, std::size_t end, char* at) { return format_svg_circles(c + begin, c + end, s + begin, at); },
        out);
}
