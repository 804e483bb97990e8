/*
 * Cuts image rows out of decoded tiles. read_tile_layout checks first that a decoded tile is a
 * packed grid of pixels, because the copying relies on it. read_row then serves rows from a band
 * buffer that load_band fills from one row of tiles. Reading top to bottom decodes each tile once,
 * while jumping back to an earlier band decodes its tiles again.
 */
#include "lumo/io/tiff/tiff_tiles.h"

#include <algorithm>
#include <cstring>

#include "lumo/io/tiff/tiff_client.h"
#include "lumo/io/tiff/tiff_limits.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

bool read_tile_layout(::TIFF* tif, std::uint64_t pixel_bytes, tile_layout& layout) {
    layout = tile_layout{0, 0, 0, 0, 0};
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &layout.tile_width) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &layout.tile_length))
        return false;
    layout.tile_bytes = TIFFTileSize64(tif);
    layout.tile_row_bytes = TIFFTileRowSize64(tif);
    layout.tile_count = TIFFNumberOfTiles(tif);
    // The rows are cut out of the tiles on these sizes, so they must agree.
    std::uint64_t packed_tile_bytes = 0;
    return layout.tile_width != 0 && layout.tile_length != 0 &&
           layout.tile_row_bytes == layout.tile_width * pixel_bytes &&
           checked_multiply(layout.tile_row_bytes, layout.tile_length, packed_tile_bytes) &&
           layout.tile_bytes == packed_tile_bytes;
}

tiff_tile_rows::tiff_tile_rows(::TIFF* tif_, const tile_layout& layout_, std::uint32_t width_, std::uint32_t height_,
                               std::uint64_t pixel_bytes_)
    : tif(tif_),
      layout(layout_),
      width(width_),
      height(height_),
      pixel_bytes(pixel_bytes_),
      row_bytes(width_ * pixel_bytes_),
      tile(new unsigned char[layout_.tile_bytes]),
      band(new unsigned char[std::min(layout_.tile_length, height_) * row_bytes]),
      band_first_row(0),
      band_rows(0) {}

// `first_row` must be a multiple of the tile length and below the height, or the subtraction from
// the height wraps.
void tiff_tile_rows::load_band(std::uint32_t first_row) {
    // If a tile fails, the half-filled band stays marked empty, so the next read_row loads it
    // afresh.
    band_rows = 0;
    const std::uint32_t rows = std::min(layout.tile_length, height - first_row);
    for (std::uint32_t x = 0; x < width; x += layout.tile_width) {
        if (TIFFReadTile(tif, tile.get(), x, first_row, 0, 0) < 0) throw_last_tiff_error();
        // Tiles at the right and bottom edges hold padding beyond the image.
        const std::uint64_t copy_bytes = std::min(layout.tile_width, width - x) * pixel_bytes;
        // An image 100 pixels wide with tiles 64 wide takes 64 pixels a row from the first tile
        // and 36 from the second.
        for (std::uint32_t r = 0; r < rows; ++r)
            std::memcpy(band.get() + r * row_bytes + x * pixel_bytes, tile.get() + r * layout.tile_row_bytes,
                        copy_bytes);
        if (width - x <= layout.tile_width) break;  // x + tile_width would wrap past 2^32
    }
    band_first_row = first_row;
    band_rows = rows;
}

void tiff_tile_rows::read_row(std::uint32_t row, unsigned char* destination) {
    // Row 70 with tiles 32 long loads the band starting at row 64. The lower bound is tested first
    // so that the subtraction cannot wrap.
    if (band_rows == 0 || row < band_first_row || row - band_first_row >= band_rows)
        load_band(row - row % layout.tile_length);
    std::memcpy(destination, band.get() + (row - band_first_row) * row_bytes, row_bytes);
}

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
