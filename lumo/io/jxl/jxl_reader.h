// The JPEG XL reader. libjxl decodes from memory and writes its frame's
// pixels in groups, in any order, so the file is read whole first and the
// picture decoded whole on the first request for rows.
#pragma once

#include <jxl/decode.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace JXL {
namespace Internal {

// libjxl's allocations, counted and refused past a cap.
struct capped_memory {
    std::size_t cap = 0;
    std::size_t used = 0;
    JxlMemoryManager manager();
};

class jxl_in : public RowSource {
public:
    jxl_in(std::istream& in, const ReadLimits& limits);

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return two_byte; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    struct free_decoder {
        void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
    };

    void decode();
    const unsigned char* next_rows(unsigned long rows, bool as_two_byte);

    std::vector<unsigned char> file;
    capped_memory memory;
    std::unique_ptr<JxlDecoder, free_decoder> decoder;
    int width = 0;
    int height = 0;
    int channel_count = 1;
    bool two_byte = false;
    std::vector<unsigned char> pixels;  // decoded on the first request
    int next_row = 0;
};

}  // namespace Internal
}  // namespace JXL
}  // namespace Lumo
