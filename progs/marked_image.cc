#include "progs/marked_image.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Lumo;

namespace {

// `thousandths` / 1000 as PostScript reads it, without trailing zeros.
std::string decimal(int thousandths) {
    std::string text = std::to_string(thousandths / 1000);
    int fraction = thousandths % 1000;
    if (fraction == 0) return text;
    text += '.';
    for (int digit = 100; fraction > 0; digit /= 10) {
        text += static_cast<char>('0' + fraction / digit);
        fraction %= digit;
    }
    return text;
}

// A colour component from 0 to 1, to three decimals: enough to give back
// the 8-bit value.
std::string component(unsigned char value) { return decimal((value * 2000 + 255) / 510); }

}  // namespace

// After the image the coordinates are image pixels; the half-pixel shift
// puts (x, y) at the centre of pixel (x, y). The line is a tenth of the
// radius; the dot in the middle keeps its size. The colour is set twice, as
// the files have always had it.
void write_eps_marks_setup(std::ostream& out, const MarkStyle& style) {
    const int radius = style.size > 0 ? style.size : 3;
    const std::string colour = component(style.colour.red) + ' ' + component(style.colour.green) + ' ' +
                               component(style.colour.blue) + " setrgbcolor\n";
    out << ".5 .5 translate\n"
        << decimal(100 * radius) << " setlinewidth\n"
        << "/c{ 1 index 1 index " << radius << " 0 360 arc stroke .4 0 360 arc fill } bind def " << colour << colour;
}

char* format_eps_marks(const ImageRef* first, const ImageRef* last, char* out) {
    for (const ImageRef* corner = first; corner != last; ++corner) {
        out = std::to_chars(out, out + 11, corner->x).ptr;
        *out++ = ' ';
        out = std::to_chars(out, out + 11, corner->y).ptr;
        std::memcpy(out, " c\n", 3);
        out += 3;
    }
    return out;
}

PlusSign plus_sign(const MarkStyle& style) {
    const int arm = style.size > 0 ? style.size : 1;
    return PlusSign{style.colour, arm, arm / 8};
}

void paint_marks(unsigned char* rows, int width, int first_row, int end_row, const std::vector<ImageRef>& corners,
                 const PlusSign& sign) {
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    const unsigned char colour[3] = {sign.colour.red, sign.colour.green, sign.colour.blue};
    // Paints the pixels of [x0, x1] x [y0, y1] that lie in the rows held.
    const auto fill = [&](long long x0, long long x1, long long y0, long long y1) {
        x0 = std::max(x0, 0LL);
        x1 = std::min(x1, static_cast<long long>(width) - 1);
        y0 = std::max(y0, static_cast<long long>(first_row));
        y1 = std::min(y1, static_cast<long long>(end_row) - 1);
        if (x0 > x1) return;
        for (long long y = y0; y <= y1; ++y) {
            unsigned char* pixel =
                rows + static_cast<std::size_t>(y - first_row) * row_bytes + 3 * static_cast<std::size_t>(x0);
            for (long long x = x0; x <= x1; ++x, pixel += 3) std::memcpy(pixel, colour, 3);
        }
    };
    const int arm = sign.arm, half = sign.half_width;
    // Most signs lie wholly inside the rows: their pixels are then these
    // offsets from the centre, each painted once, with nothing to clip (an
    // image dense with corners has millions of signs).
    std::vector<std::ptrdiff_t> offsets;
    for (int dy = -arm; dy <= arm; ++dy)
        for (int dx = -arm; dx <= arm; ++dx)
            if (std::abs(dx) <= half || std::abs(dy) <= half)
                offsets.push_back(dy * static_cast<std::ptrdiff_t>(row_bytes) + 3 * dx);
    for (const ImageRef& corner : corners) {
        const long long x = corner.x, y = corner.y;
        if (x >= arm && x < width - arm && y >= first_row + arm && y < end_row - arm) {
            unsigned char* const centre =
                rows + static_cast<std::size_t>(y - first_row) * row_bytes + 3 * static_cast<std::size_t>(x);
            for (const std::ptrdiff_t offset : offsets) std::memcpy(centre + offset, colour, 3);
            continue;
        }
        fill(x - arm, x + arm, y - half, y + half);
        fill(x - half, x + half, y - arm, y + arm);
    }
}
