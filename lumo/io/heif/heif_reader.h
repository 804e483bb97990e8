// The HEIF reader. libheif reads its container from memory and decodes the
// primary image whole, so the file is read whole first and the picture
// decoded on the first request for rows.
#pragma once

#include <libheif/heif.h>

#include <istream>
#include <memory>
#include <vector>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace HEIF {
namespace Internal {

class heif_in : public RowSource {
public:
    heif_in(std::istream& in, const ReadLimits& limits);

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return 3; }
    bool is_2_byte() const override { return bits > 8; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    struct free_context {
        void operator()(heif_context* context) const { heif_context_free(context); }
    };
    struct release_handle {
        void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    };
    struct release_image {
        void operator()(heif_image* image) const { heif_image_release(image); }
    };

    void decode();
    const unsigned char* row(int y, bool two_byte);

    std::vector<unsigned char> file;
    std::unique_ptr<heif_context, free_context> context;
    std::unique_ptr<heif_image_handle, release_handle> handle;
    std::unique_ptr<heif_image, release_image> image;
    int width = 0;
    int height = 0;
    int bits = 8;
    const unsigned char* pixels = nullptr;
    int stride = 0;
    int next_row = 0;
};

}  // namespace Internal
}  // namespace HEIF
}  // namespace Lumo
