// Row-by-row reading of tiled TIFF images with contiguous samples. libtiff
// reads scanlines only from strips, so the rows of a tiled image are cut out
// of bands of tiles: one tile high and as wide as the image.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>

namespace Lumo {
namespace TIFF {
namespace Internal {

struct tile_layout {
    std::uint32_t tile_width;
    std::uint32_t tile_length;
    std::uint64_t tile_bytes;      // one decoded tile
    std::uint64_t tile_row_bytes;  // one row of a decoded tile
    std::uint64_t tile_count;
};

// The tile geometry of `tif`, whose pixels take `pixel_bytes` bytes each, or
// false when its tiles cannot be sized or their rows are not packed pixels.
bool read_tile_layout(::TIFF* tif, std::uint64_t pixel_bytes, tile_layout& layout);

class tiff_tile_rows {
public:
    // `pixel_bytes` is the size of one pixel's samples. The caller has bounded
    // the decoded size of all tiles, which covers one tile and one band.
    tiff_tile_rows(::TIFF* tif, const tile_layout& layout, std::uint32_t width, std::uint32_t height,
                   std::uint64_t pixel_bytes);

    // Copies image row `row` (width * pixel_bytes bytes) to `destination`.
    // Throws MalformedImage with libtiff's text when a tile cannot be read.
    void read_row(std::uint32_t row, unsigned char* destination);

private:
    void load_band(std::uint32_t first_row);

    ::TIFF* tif;
    tile_layout layout;
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t pixel_bytes;
    std::uint64_t row_bytes;
    std::unique_ptr<unsigned char[]> tile;
    std::unique_ptr<unsigned char[]> band;
    std::uint32_t band_first_row;
    std::uint32_t band_rows;  // 0 until the first band is loaded
};

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
