#include "progs/marked_image.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "lumo/io/image_save.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"
#include "progs/block_text.h"

using namespace Lumo;

// After the image the coordinates are image pixels; the half-pixel shift
// puts (x, y) at the centre of pixel (x, y).
void write_eps_marks_setup(std::ostream& out) {
    out << ".5 .5 translate\n"
           "0.3 setlinewidth\n"
           "/c{ 1 index 1 index 3 0 360 arc stroke .4 0 360 arc fill } bind def 1 0 0 setrgbcolor\n"
           "1 0 0 setrgbcolor\n";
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

namespace {

// The plus sign painted on each corner of the raster form.
const ImageRef mark_offsets[5] = {ImageRef(0, 0), ImageRef(1, 0), ImageRef(0, 1), ImageRef(-1, 0), ImageRef(0, -1)};

}  // namespace

void paint_marks(unsigned char* rows, int width, int first_row, int end_row, const std::vector<ImageRef>& corners) {
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    const auto at = [&](ImageRef p) {
        return rows + static_cast<std::size_t>(p.y - first_row) * row_bytes + 3 * static_cast<std::size_t>(p.x);
    };
    const auto paint = [](unsigned char* rgb) {
        rgb[0] = 255;
        rgb[1] = 0;
        rgb[2] = 0;
    };
    for (const ImageRef& corner : corners) {
        // Most plus signs lie wholly inside the rows: no arm to test.
        if (corner.x > 0 && corner.x < width - 1 && corner.y > first_row && corner.y < end_row - 1) {
            unsigned char* centre = at(corner);
            paint(centre);
            paint(centre - 3);
            paint(centre + 3);
            paint(centre - row_bytes);
            paint(centre + row_bytes);
            continue;
        }
        for (const ImageRef& offset : mark_offsets) {
            const ImageRef p = corner + offset;
            if (p.x >= 0 && p.x < width && p.y >= first_row && p.y < end_row) paint(at(p));
        }
    }
}
