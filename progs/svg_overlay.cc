/*
 * Produces an SVG document as pieces of text: the head, the end of the picture element together
 * with the opening of the circles' group, the circle lines, and a tail that closes group and
 * document. The caller writes the picture's data URI between the first two. Stroke width and
 * colour sit on the group, so a circle's line carries just its position, radius and score.
 */
#include "progs/svg_overlay.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "progs/block_text.h"
#include "progs/decimal_text.h"

using decimal_text::max_int_length;
using decimal_text::write_number;

const char svg_document_tail[] = "</g>\n</svg>\n";

SvgCircles svg_circles(const MarkStyle& style, Lumo::ImageRef size) {
    // Adding 1 before dividing rounds the third to the nearest integer: size 5 gives a line of 2,
    // size 4 gives 1, and size 1 gives 0, which is raised to 1.
    if (style.size > 0) return SvgCircles{style.size, std::max(1, (style.size + 1) / 3), style.colour};
    const long long longer = std::max(size.x, size.y);
    const int scale = static_cast<int>(std::max(1LL, (longer + 512) / 1024));
    return SvgCircles{3 * scale, scale, style.colour};
}

// The picture is drawn pixel for pixel (no smoothing when zoomed). Width and
// height of 100% fill the browser's window, and the viewBox scales the
// pixels to fit it whole; a renderer without a window (rsvg-convert) takes
// the viewBox's size.
std::string svg_document_head(Lumo::ImageRef size) {
    const std::string width = std::to_string(size.x), height = std::to_string(size.y);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"100%\" height=\"100%\" viewBox=\"0 0 " +
           width + ' ' + height + "\" preserveAspectRatio=\"xMidYMid meet\">\n" + "<image width=\"" + width +
           "\" height=\"" + height + "\" style=\"image-rendering:pixelated\" xlink:href=\"";
}

std::string svg_picture_end(const SvgCircles& circles) {
    static const char digits[] = "0123456789abcdef";
    std::string colour = "#";
    for (const unsigned char channel : {circles.colour.red, circles.colour.green, circles.colour.blue}) {
        // The high four bits come first and each channel takes two digits, so a channel of 10
        // becomes 0a.
        colour += digits[channel >> 4];
        colour += digits[channel & 15];
    }
    return "\"/>\n<g fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
           std::to_string(circles.stroke_width) + "\">\n";
}

char* format_svg_circles(const Lumo::ImageRef* first, const Lumo::ImageRef* last, const int* scores, int radius,
                         char* p) {
    static const char start[] = "<circle cx=\"", middle[] = ".5\" cy=\"", before_radius[] = ".5\" r=\"",
                      before_score[] = "\" data-score=\"", close[] = "\"/>\n";
    // The four numbers are x, y, radius and score. Each sizeof also counts a terminating NUL that
    // is never copied, so the sum slightly overstates the line. Lengthening a piece of text may
    // require raising longest_svg_circle.
    static_assert(sizeof start + sizeof middle + sizeof before_radius + sizeof before_score + sizeof close +
                          4 * max_int_length <=
                      longest_svg_circle,
                  "circle line too long");
    const auto put = [&p](const char* text, std::size_t length) {
        std::memcpy(p, text, length);
        p += length;
    };
    // The half-pixel offset is fixed text after the integer, so (10, 20) is centred at 10.5, 20.5
    // without floating point; this holds for coordinates from 0 up. No NUL is written, so the
    // returned pointer is the sole mark of where the text ends.
    for (const Lumo::ImageRef* c = first; c != last; ++c, ++scores) {
        put(start, sizeof start - 1);
        p = write_number(p, c->x);
        put(middle, sizeof middle - 1);
        p = write_number(p, c->y);
        put(before_radius, sizeof before_radius - 1);
        p = write_number(p, radius);
        put(before_score, sizeof before_score - 1);
        p = write_number(p, *scores);
        put(close, sizeof close - 1);
    }
    return p;
}

void write_svg_circles(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores, int radius,
                       std::ostream& out) {
    const Lumo::ImageRef* c = corners.data();
    const int* s = scores.data();
    // Corners and scores are advanced by the same begin, which keeps each score with its corner in
    // whichever block it falls.
    write_in_blocks(
        corners.size(), longest_svg_circle,
        [&](std::size_t begin, std::size_t end, char* at) {
            return format_svg_circles(c + begin, c + end, s + begin, radius, at);
        },
        out);
}
