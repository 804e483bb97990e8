/*
 * Refuses a palette image for which libtiff has no colour map. The map is asked for first; only
 * when it is missing is the directory read again as raw bytes, through the client's seek and read
 * procedures, to find the photometric value as stored.
 */
#include "lumo/io/tiff/tiff_palette_check.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lumo/exceptions.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

namespace {

// Reads `count` bytes at `offset` through libtiff's own client procedures.
bool read_at(::TIFF* tif, std::uint64_t offset, void* buffer, tmsize_t count) {
    const thandle_t handle = TIFFClientdata(tif);
    if (TIFFGetSeekProc(tif)(handle, offset, SEEK_SET) != offset) return false;
    return TIFFGetReadProc(tif)(handle, buffer, count) == count;
}

// An unsigned field of `bytes` bytes in the file's byte order.
std::uint64_t field(::TIFF* tif, const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    const bool big_endian = (TIFFIsBigEndian(tif) != 0);
    // The bytes 01 02 give 258 in a big-endian file and 513 in a little-endian one.
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(p[big_endian ? bytes - 1 - i : i]) << (8 * i);
    return value;
}

// The PhotometricInterpretation of the current directory as stored, or -1.
long stored_photometric(::TIFF* tif) {
    const bool big = TIFFIsBigTIFF(tif) != 0;
    // BigTIFF has an 8-byte entry count, and 8 bytes instead of 4 for both the count and the value
    // inside an entry.
    const int count_bytes = big ? 8 : 2, entry_bytes = big ? 20 : 12, value_offset = big ? 12 : 8;
    const std::uint64_t directory = TIFFCurrentDirOffset(tif);
    unsigned char count_field[8];
    if (!read_at(tif, directory, count_field, count_bytes)) return -1;
    // A directory has at most one entry per tag.
    const std::uint64_t count = field(tif, count_field, count_bytes);
    // Keeps the allocation below to at most 65536 * 20 bytes, whatever the file declares.
    if (count == 0 || count > 65536) return -1;
    std::vector<unsigned char> entries(static_cast<std::size_t>(count) * entry_bytes);
    if (!read_at(tif, directory + count_bytes, entries.data(), static_cast<tmsize_t>(entries.size()))) return -1;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* entry = entries.data() + i * entry_bytes;
        if (field(tif, entry, 2) != TIFFTAG_PHOTOMETRIC) continue;
        const std::uint64_t type = field(tif, entry + 2, 2);
        // A SHORT fills the first 2 bytes of the value field in either byte order, so reading 4
        // would give a wrong number in a big-endian file.
        if (type == TIFF_SHORT) return static_cast<long>(field(tif, entry + value_offset, 2));
        if (type == TIFF_LONG) return static_cast<long>(field(tif, entry + value_offset, 4));
        return -1;
    }
    return -1;
}

}  // namespace

void check_palette_colour_map(::TIFF* tif) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return;
    // An unreadable directory gives -1, which is not the palette value, so it does not throw here.
    if (stored_photometric(tif) == PHOTOMETRIC_PALETTE)
        throw Exceptions::Image_IO::MalformedImage("TIFF palette image has no readable colour map.");
}

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
