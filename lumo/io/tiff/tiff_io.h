// TIFF input through libtiff. Grey, RGB and RGBA
// images of 8 or 16 bits with contiguous samples are read row by row; every
// other layout libtiff can decode is read whole as an RGBA raster.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include "lumo/image.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"

struct tiff;  // libtiff's handle

namespace Lumo {
namespace TIFF {

namespace Internal {
struct tiff_source;
class tiff_tile_rows;
}  // namespace Internal

// Opens the TIFF on construction (and, for the RGBA raster, decodes it whole),
// then hands out whole rows, packed, top row first. The stream must seek.
class tiff_in : public RowSource {
public:
    explicit tiff_in(std::istream& in, const ReadLimits& limits = ReadLimits());
    ~tiff_in() override;
    tiff_in(const tiff_in&) = delete;  // libtiff holds the address of `source`
    tiff_in& operator=(const tiff_in&) = delete;

    int x_size() const override { return static_cast<int>(width); }
    int y_size() const override { return static_cast<int>(height); }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return two_byte; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    struct tiff_closer {
        void operator()(::tiff* handle) const;
    };
    struct raster_free {
        void operator()(std::uint32_t* raster) const;
    };

    void prepare_line_path(std::uint16_t samples, std::uint16_t bits, std::uint16_t photometric);
    void decode_raster();
    template <class S>
    void read_lines(S* data, unsigned long rows);

    unsigned allowance_scale;
    std::uint32_t width;
    std::uint32_t height;
    int channel_count;
    bool two_byte;
    std::unique_ptr<unsigned char[]> raw_tile;  // libtiff's raw data buffer for uncompressed tiles
    std::unique_ptr<::tiff, tiff_closer> tif;
    std::unique_ptr<Internal::tiff_source> source;
    std::uint32_t next_row;
    bool use_rgba;
    bool white_is_zero;
    std::unique_ptr<std::uint32_t[], raster_free> raster;  // RGBA raster path only
    std::unique_ptr<Internal::tiff_tile_rows> tile_rows;   // tiled line-by-line path only
};

// The reader of the format table: opens the TIFF (little- or big-endian) at
// the stream's position; one from a pipe or terminal is read into memory
// first (tiff_pipe.h), up to limits.held_input_bytes. A file of several pages
// gives its first.
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

template <class T>
void readTIFF(Image<T>& image, std::istream& in);

void readTIFF(BasicImage<unsigned char>& image, tiff_in& in);

}  // namespace TIFF
}  // namespace Lumo
