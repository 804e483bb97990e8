// The GIF reader: giflib decodes the first frame's rows as they are asked
// for (an interlaced frame, whose rows come out of order, whole on the
// first request), and each row of the logical screen is painted from them.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "lumo/read_limits.h"
#include "lumo/rgb.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace GIF {
namespace Internal {

// What giflib reads from: the stream, or the rest of a pipe held in memory
// once its length had to be known.
struct gif_input {
    std::istream* in = nullptr;
    std::vector<unsigned char> held;
    std::size_t held_position = 0;
    bool from_held = false;

    int read(unsigned char* buffer, int length);
};

class gif_in : public RowSource {
public:
    gif_in(std::istream& in, const ReadLimits& limits);

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return 3; }
    bool is_2_byte() const override { return false; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;

private:
    void find_first_frame();
    void check_size(std::uint64_t file_bytes, bool sized, const ReadLimits& limits);
    const GifPixelType* frame_line(int frame_row);
    [[noreturn]] void fail_decoding() const;

    struct close_file {
        void operator()(GifFileType* file) const;
    };

    gif_input input;
    std::unique_ptr<GifFileType, close_file> file;
    int width = 0;
    int height = 0;
    Rgb<unsigned char> background{0, 0, 0};
    std::vector<Rgb<unsigned char>> palette;
    // The first frame: where it lies on the screen, its own size.
    int left = 0;
    int top = 0;
    int frame_width = 0;
    int frame_height = 0;
    bool interlaced = false;
    std::vector<GifPixelType> frame_pixels;  // one row, or all of an interlaced frame
    int frame_rows_read = 0;
    int next_row = 0;
};

}  // namespace Internal
}  // namespace GIF
}  // namespace Lumo
