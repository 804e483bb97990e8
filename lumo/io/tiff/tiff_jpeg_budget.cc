/*
 * Adds up the estimated cost of decoding a TIFF's JPEG strips or tiles and throws once the sum
 * passes what the file's size allows. Each chunk is fetched still compressed through libtiff and
 * handed to the shared JPEG counter, whose results are summed over the whole image.
 */
#include "lumo/io/tiff/tiff_jpeg_budget.h"

#include <tiffio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/shared/decode_budget.h"
#include "lumo/io/shared/jpeg_stream_work.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

void check_jpeg_work(::TIFF* tif, std::uint64_t file_size, unsigned allowance_scale) {
    const bool tiled = TIFFIsTiled(tif);
    const std::uint32_t chunks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::vector<unsigned char> raw;
    std::uint64_t work = 0;
    int scans = 0;
    for (std::uint32_t chunk = 0; chunk < chunks; ++chunk) {
        // A strip or tile is read no further than the file goes.
        const std::uint64_t bytes = std::min(TIFFGetStrileByteCount(tif, chunk), file_size);
        if (bytes == 0) continue;
        // One buffer serves every chunk, and the cap above keeps a declared byte count from
        // growing it beyond the file's size.
        raw.resize(static_cast<std::size_t>(bytes));
        const tmsize_t got = tiled ? TIFFReadRawTile(tif, chunk, raw.data(), static_cast<tmsize_t>(bytes))
                                   : TIFFReadRawStrip(tif, chunk, raw.data(), static_cast<tmsize_t>(bytes));
        if (got <= 0) continue;  // libtiff reports it when it decodes the chunk
        const jpeg_stream_work chunk_work = count_jpeg_stream_work(raw.data(), static_cast<std::size_t>(got));
        work += chunk_work.ns + DecodeBudget::decision_ns(chunk_work.most_ac_decisions);
        scans += chunk_work.scans;
        // Tested after each chunk, so reading stops at the first one that takes the sum over the
        // allowance; at index 2 the message says 3 chunks.
        if (work > DecodeBudget::allowed_ns(file_size, allowance_scale))
            throw Exceptions::Image_IO::MalformedImage(
                "TIFF image's JPEG data needs more decoding work than a file of " + std::to_string(file_size) +
                " bytes allows (" + std::to_string(scans) + " scans in " + std::to_string(chunk + 1) + " of " +
                std::to_string(chunks) + (tiled ? " tiles)." : " strips)."));
    }
}

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
