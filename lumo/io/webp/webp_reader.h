// The WebP reader. libwebp decodes from memory, so the file is read whole
// first (as far as its RIFF header says it goes), then decoded whole to red,
// green and blue on the first request for rows.
#pragma once

#include <istream>
#include <memory>
#include <vector>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace WEBP {
namespace Internal {

class webp_in : public RowSource {
public:
    // limits.allowance_scale scales the pixels a small file may decode to.
    webp_in(std::istream& in, const ReadLimits& limits);

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return 3; }
    bool is_2_byte() const override { return false; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;

private:
    std::vector<unsigned char> file;
    int width;
    int height;
    std::unique_ptr<unsigned char[]> rgb;  // decoded on the first request
    int next_row;
};

}  // namespace Internal
}  // namespace WEBP
}  // namespace Lumo
