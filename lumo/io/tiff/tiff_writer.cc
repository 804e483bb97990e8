#include "lumo/io/tiff/tiff_writer.h"

#include <tiffio.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/tiff/tiff_client.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace TIFF {

namespace {

using Exceptions::Image_IO::WriteError;

// The file being made: libtiff writes, seeks back to patch offsets, and may
// read back what it wrote.
struct memory_file {
    std::vector<char> bytes;
    std::uint64_t position = 0;
};

memory_file& file_of(thandle_t handle) { return *static_cast<memory_file*>(handle); }

// libtiff is C: nothing may unwind through it, so a failed allocation is a short write.
tmsize_t write_proc(thandle_t handle, void* data, tmsize_t count) {
    memory_file& f = file_of(handle);
    if (count <= 0) return 0;
    try {
        const std::uint64_t end = f.position + static_cast<std::uint64_t>(count);
        if (end > f.bytes.size()) f.bytes.resize(static_cast<std::size_t>(end));
        std::memcpy(f.bytes.data() + f.position, data, static_cast<std::size_t>(count));
        f.position = end;
        return count;
    } catch (...) {
        return 0;
    }
}

tmsize_t read_proc(thandle_t handle, void* data, tmsize_t count) {
    memory_file& f = file_of(handle);
    if (count <= 0 || f.position >= f.bytes.size()) return 0;
    const std::uint64_t available = f.bytes.size() - f.position;
    const std::uint64_t n = static_cast<std::uint64_t>(count) < available ? static_cast<std::uint64_t>(count) : available;
    std::memcpy(data, f.bytes.data() + f.position, static_cast<std::size_t>(n));
    f.position += n;
    return static_cast<tmsize_t>(n);
}

toff_t seek_proc(thandle_t handle, toff_t offset, int origin) {
    memory_file& f = file_of(handle);
    // Offsets from the current position or the end are signed in two's complement.
    const std::int64_t relative = static_cast<std::int64_t>(offset);
    std::int64_t target = static_cast<std::int64_t>(offset);
    if (origin == SEEK_CUR) target = static_cast<std::int64_t>(f.position) + relative;
    if (origin == SEEK_END) target = static_cast<std::int64_t>(f.bytes.size()) + relative;
    if (target < 0) return static_cast<toff_t>(-1);
    f.position = static_cast<std::uint64_t>(target);
    return f.position;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return file_of(handle).bytes.size(); }
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

struct tiff_closer {
    void operator()(::TIFF* tif) const { TIFFClose(tif); }
};

[[noreturn]] void fail() {
    const char* text = Internal::tiff_last_error[0] != '\0' ? Internal::tiff_last_error : "libtiff failed";
    throw WriteError(std::string("TIFF: ") + text);
}

}  // namespace

template <class T>
void writeTIFF(const BasicImage<T>& image, std::ostream& out) {
    const bool grey = std::is_same<T, unsigned char>::value;
    const ImageRef size = image.size();
    if (size.x <= 0 || size.y <= 0)
        throw WriteError("TIFF: an image of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                         " pixels has no pixels to write");
    Internal::install_tiff_handlers();
    Internal::tiff_last_error[0] = '\0';

    memory_file file;
    {
        std::unique_ptr<::TIFF, tiff_closer> tif(TIFFClientOpen("output", "wl", &file, read_proc, write_proc,
                                                                seek_proc, close_proc, size_proc, map_proc,
                                                                unmap_proc));
        if (!tif) fail();
        const std::uint16_t samples = grey ? 1 : 3;
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(size.x));
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(size.y));
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.get(), 0));

        // libtiff's predictor rewrites the row it is given, so each row is copied first.
        const std::size_t row_bytes = static_cast<std::size_t>(size.x) * samples;
        std::vector<unsigned char> row(row_bytes);
        for (int y = 0; y < size.y; ++y) {
            std::memcpy(row.data(), image[y], row_bytes);
            if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) fail();
        }
        if (!TIFFWriteDirectory(tif.get())) fail();
    }
    out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
}

template void writeTIFF<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeTIFF<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace TIFF
}  // namespace Lumo
