#include "lumo/io/tiff/tiff_io.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/grey_rows.h"
#include "lumo/io/shared/whole_image_size.h"
#include "lumo/io/tiff/tiff_client.h"
#include "lumo/io/tiff/tiff_jpeg_budget.h"
#include "lumo/io/tiff/tiff_limits.h"
#include "lumo/io/tiff/tiff_palette_check.h"
#include "lumo/io/tiff/tiff_source.h"
#include "lumo/io/tiff/tiff_tiles.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace TIFF {

using namespace Internal;
using Exceptions::Image_IO::MalformedImage;

void tiff_in::tiff_closer::operator()(::tiff* handle) const { TIFFClose(handle); }

void tiff_in::raster_free::operator()(std::uint32_t* pixels) const { std::free(pixels); }

namespace {

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return "TIFF image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Refuses a file whose declared image would take more work than its data
// could plausibly stand for (see tiff_limits.h): `chunks` strips or tiles
// that decode to `decoded` bytes.
void check_work(::TIFF* tif, std::uint32_t width, std::uint32_t height, std::uint64_t chunks, std::uint64_t decoded,
                std::uint64_t file_size, unsigned scale) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t pixel_cost =
        compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG ? tiff_jpeg_pixel_cost : 1;
    // Sides of at most INT_MAX (so fewer than 2^62 pixels), 2^32 chunks: no overflow.
    const std::uint64_t pixel_work =
        static_cast<std::uint64_t>(width) * height * pixel_cost + tiff_row_cost * height + tiff_chunk_cost * chunks;
    if (pixel_work > tiff_pixel_budget(file_size, scale))
        throw MalformedImage(size_text(width, height) + " is too large for a file of " + std::to_string(file_size) +
                             " bytes.");
    if (decoded > tiff_decoded_budget(file_size, scale))
        throw MalformedImage(size_text(width, height) + " decodes to " + std::to_string(decoded) +
                             " bytes, too many for a file of " + std::to_string(file_size) + " bytes.");
    if (compression == COMPRESSION_JPEG) check_jpeg_work(tif, file_size);
}

[[noreturn]] void throw_read_past_end() {
    throw Exceptions::Image_IO::InternalLibraryError("Lumo", "Read past end of image.");
}

}  // namespace

tiff_in::tiff_in(std::istream& in, const ReadLimits& limits)
    : allowance_scale(limits.allowance_scale),
      width(0),
      height(0),
      channel_count(4),
      two_byte(false),
      tif(),
      source(new tiff_source{&in, 0, 0}),
      next_row(0),
      use_rgba(true),
      white_is_zero(false) {
    install_tiff_handlers();
    tiff_last_error[0] = '\0';

    const std::streamoff start = in.tellg();
    if (start < 0) throw Exceptions::Image_IO::UnseekableIstream("TIFF");
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < start) throw Exceptions::Image_IO::UnseekableIstream("TIFF");
    in.seekg(start);
    source->start = start;
    source->size = static_cast<std::uint64_t>(end - start);

    tif.reset(tiff_client_open(*source, tiff_allocation_limit(source->size, allowance_scale)));
    if (!tif) throw_last_tiff_error();

    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);  // absent means 1
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    check_palette_colour_map(tif.get());

    // Sides must fit the int sizes of rows; the RGBA raster below, held
    // whole, has its own limit.
    if (width > INT_MAX || height > INT_MAX) throw MalformedImage(size_text(width, height) + " has too many pixels.");

    // Grey, RGB and RGBA with contiguous 8- or 16-bit samples are read line
    // by line; everything else goes through libtiff's RGBA raster. White-is-zero
    // inversion is defined for grey only, so other white-is-zero files take
    // the raster.
    const bool line_layout = (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
                              photometric == PHOTOMETRIC_RGB) &&
                             samples <= 4 && planar == PLANARCONFIG_CONTIG && (bits == 8 || bits == 16) &&
                             !(photometric == PHOTOMETRIC_MINISWHITE && samples > 1);
    if (line_layout)
        prepare_line_path(samples, bits, photometric);
    else
        decode_raster();
}

tiff_in::~tiff_in() {
    // Close the handle before the buffers it might still refer to go.
    tif.reset();
}

void tiff_in::prepare_line_path(std::uint16_t samples, std::uint16_t bits, std::uint16_t photometric) {
    channel_count = samples;
    two_byte = bits == 16;
    use_rgba = false;
    white_is_zero = photometric == PHOTOMETRIC_MINISWHITE;

    // Sides of at most INT_MAX and at most 8 bytes a pixel: a row's bytes
    // fit easily, the whole image's may not.
    const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(samples) * (two_byte ? 2 : 1);
    const std::uint64_t row_bytes = width * pixel_bytes;
    std::uint64_t decoded = saturated_product({row_bytes, height});

    tile_layout layout;
    const bool tiled = TIFFIsTiled(tif.get());
    if (tiled) {
        if (!read_tile_layout(tif.get(), pixel_bytes, layout))
            throw MalformedImage("TIFF image has unusable tile dimensions.");
        // Edge tiles are decoded whole, padding included; the band and tile
        // buffers are no larger than that.
        decoded = saturated_product({layout.tile_count, layout.tile_bytes});
    } else if (height != 0 && TIFFScanlineSize64(tif.get()) != row_bytes) {
        // libtiff writes a whole scanline into each row buffer.
        throw MalformedImage("TIFF image rows do not match its width.");
    }
    const std::uint64_t chunks = tiled ? layout.tile_count : TIFFNumberOfStrips(tif.get());
    check_work(tif.get(), width, height, chunks, decoded, source->size, allowance_scale);

    if (tiled) tile_rows.reset(new tiff_tile_rows(tif.get(), layout, width, height, pixel_bytes));

    if (samples == 2) throw Exceptions::Image_IO::UnsupportedImageSubType("TIFF", "Grey-alpha not yet supported");
    if (samples != 1 && samples != 3 && samples != 4)
        throw Exceptions::Image_IO::UnsupportedImageSubType("TIFF", std::to_string(samples) + " samples per pixel");
}

void tiff_in::decode_raster() {
    // The same test libtiff applies before decoding, so its refusal is reported
    // before any size limit of ours.
    char refusal[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), refusal)) {
        // Cut to the error buffer's size, as libtiff's own messages are.
        std::snprintf(tiff_last_error, sizeof tiff_last_error, "%.*s", static_cast<int>(sizeof tiff_last_error - 1),
                      refusal);
        throw_last_tiff_error();
    }

    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;  // sides <= INT_MAX
    const std::uint64_t raster_bytes = pixels * sizeof(std::uint32_t);
    if (raster_bytes > tiff_raster_byte_limit)
        throw MalformedImage(size_text(width, height) + " is too large for the RGBA raster (" +
                             std::to_string(raster_bytes) + " bytes, at most " +
                             std::to_string(tiff_raster_byte_limit) + ").");

    const bool tiled = TIFFIsTiled(tif.get());
    const std::uint64_t chunks = tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
    const std::uint64_t decoded =
        saturated_product({chunks, tiled ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get())});
    check_work(tif.get(), width, height, chunks, decoded, source->size, allowance_scale);

    // libtiff 4.5 reading without a memory map rejects uncompressed tiles whose
    // size is not a multiple of 1024 bytes, because it compares the tile size
    // with its rounded-up raw buffer. A buffer of exactly one tile avoids that.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (tiled && compression == COMPRESSION_NONE) {
        const tmsize_t tile_bytes = TIFFTileSize(tif.get());
        if (tile_bytes > 0) {
            raw_tile.reset(new unsigned char[static_cast<std::size_t>(tile_bytes)]);
            if (!TIFFReadBufferSetup(tif.get(), raw_tile.get(), tile_bytes)) throw_last_tiff_error();
        }
    }

    // Zeroed, so no pixel is ever undefined; fresh zero pages cost nothing until written.
    const std::size_t raster_values = static_cast<std::size_t>(std::max<std::uint64_t>(pixels, 1));
    raster.reset(static_cast<std::uint32_t*>(std::calloc(raster_values, sizeof(std::uint32_t))));
    if (!raster) throw std::bad_alloc();
    // Orientation 0 asks for no flip: raster row 0 is the first row in the file.
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.get(), 0, 1)) throw_last_tiff_error();
}

template <class S>
void tiff_in::read_lines(S* data, unsigned long rows) {
    if (rows > height - next_row) throw_read_past_end();
    const unsigned long samples = static_cast<unsigned long>(width) * static_cast<unsigned long>(channel_count);
    const S white = std::numeric_limits<S>::max();
    for (unsigned long i = 0; i < rows; ++i, data += samples) {
        if (tile_rows)
            tile_rows->read_row(next_row, reinterpret_cast<unsigned char*>(data));
        else if (TIFFReadScanline(tif.get(), data, next_row, 0) == -1)
            throw_last_tiff_error();
        if (white_is_zero)
            for (unsigned long j = 0; j < samples; ++j) data[j] = static_cast<S>(white - data[j]);
        ++next_row;
    }
}

void tiff_in::read_pixel_lines(unsigned char* data, unsigned long rows) {
    if (two_byte) throw Exceptions::Image_IO::ReadTypeMismatch(false);
    if (!use_rgba) {
        read_lines(data, rows);
        return;
    }
    if (rows > height - next_row) throw_read_past_end();
    // Each raster value packs red in the low byte, then green, blue and alpha.
    const std::uint32_t* from = raster.get() + static_cast<std::uint64_t>(next_row) * width;
    const std::uint64_t count = rows * static_cast<std::uint64_t>(width);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(data, from, count * sizeof(std::uint32_t));  // already red, green, blue, alpha in memory
#else
    for (std::uint64_t i = 0; i < count; ++i, data += 4) {
        const std::uint32_t value = from[i];
        data[0] = static_cast<unsigned char>(TIFFGetR(value));
        data[1] = static_cast<unsigned char>(TIFFGetG(value));
        data[2] = static_cast<unsigned char>(TIFFGetB(value));
        data[3] = static_cast<unsigned char>(TIFFGetA(value));
    }
#endif
    next_row += static_cast<std::uint32_t>(rows);
}

void tiff_in::read_pixel_lines(unsigned short* data, unsigned long rows) {
    if (!two_byte) throw Exceptions::Image_IO::ReadTypeMismatch(true);
    read_lines(data, rows);
}

void readTIFF(BasicImage<unsigned char>& image, tiff_in& in) { read_grey(in, image); }

template <class T>
void readTIFF(Image<T>& image, std::istream& in) {
    tiff_in reader(in);
    require_whole_image_size("TIFF", reader.x_size(), reader.y_size());
    image.resize(ImageRef(reader.x_size(), reader.y_size()));
    readTIFF(static_cast<BasicImage<unsigned char>&>(image), reader);
}

template void readTIFF<unsigned char>(Image<unsigned char>&, std::istream&);

}  // namespace TIFF
}  // namespace Lumo
