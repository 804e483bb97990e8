// The PNG reader: libspng decoding rows from the stream as they are asked
// for. Interlaced images come in seven passes over the whole picture, so they
// are decoded whole on the first request. The decoding is held to the
// budget of png_limits.h, and what follows the last row is read to its end
// chunk, so that damage there is reported as a warning.
#pragma once

#include <spng.h>

#include <cstdint>
#include <istream>
#include <memory>

#include "lumo/io/png/picture_rows.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace PNG {
namespace Internal {

// The stream libspng reads, with a count of the bytes it has taken.
struct counted_input {
    std::istream* stream;
    std::uint64_t bytes_read;
};

class png_in : public RowSource {
public:
    png_in(std::istream& in, const ReadLimits& limits);

    int x_size() const override { return static_cast<int>(header.width); }
    int y_size() const override { return static_cast<int>(header.height); }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return two_byte; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    struct context_free {
        void operator()(spng_ctx* context) const { spng_ctx_free(context); }
    };

    // Refuses, from the header, a picture the file's size cannot stand for.
    void check_budget(std::uint64_t file_bytes, const ReadLimits& limits) const;
    // Adds a decoded row of `pixels` pixels to the work done; a stream of
    // unknown size is refused once that passes what its bytes read so far
    // allow (a file was checked against its size from the header).
    void charge_row(std::uint64_t pixels);
    // Likewise for the memory of the whole picture of an interlaced image
    // made so far.
    void charge_picture_memory();
    // Delivers `rows` rows of `row_bytes` bytes each to `data`.
    void read_rows(unsigned char* data, unsigned long rows);
    void decode_next_row(unsigned char* to);
    void decode_interlaced();
    // Reads the chunks after the image data up to the end chunk; damage
    // there is a warning, as the pixels are complete.
    void read_trailer();
    // Turns a decoded row into the row handed out.
    void convert_row(const unsigned char* decoded, unsigned char* to);

    counted_input input;
    std::unique_ptr<spng_ctx, context_free> context;
    spng_ihdr header;
    int format;                  // libspng's output format
    int channel_count;
    bool two_byte;
    bool grey_alpha;             // decoded as grey and alpha, delivered as grey
    bool indexed;                // decoded as packed indices, delivered as their colours
    spng_plte palette;
    std::size_t decoded_row_bytes;
    std::size_t row_bytes;       // as delivered
    std::unique_ptr<unsigned char[]> row;      // one decoded row, when it is converted
    std::unique_ptr<unsigned char[]> indices;  // one row of unpacked indices
    picture_rows whole;          // the decoded picture, interlaced only
    std::uint32_t next_row;
    bool sized;                  // the stream told its size, and the header was checked against it
    unsigned allowance_scale;
    std::uint64_t work_done;     // decoding_work of the rows decoded so far
};

}  // namespace Internal
}  // namespace PNG
}  // namespace Lumo
