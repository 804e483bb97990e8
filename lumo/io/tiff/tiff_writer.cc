#include "lumo/io/tiff/tiff_writer.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/shared/ostream_sink.h"
#include "lumo/io/shared/row_count.h"
#include "lumo/io/shared/temporary_file.h"
#include "lumo/io/tiff/deflate_strips.h"
#include "lumo/io/tiff/tiff_client.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace TIFF {

namespace {

using Exceptions::Image_IO::WriteError;

// The file being made. libtiff seeks back to patch offsets and may read back
// what it wrote, and the output may be a pipe, so the file is made in a
// temporary file, removed from its directory at once, and copied to the
// output when complete.
struct spool_file {
    std::FILE* file;
    int error;  // errno of the first failed write
};

struct tiff_closer {
    void operator()(::TIFF* tif) const { TIFFClose(tif); }
};

spool_file& spool_of(thandle_t handle) { return *static_cast<spool_file*>(handle); }

// libtiff's client procedures on the temporary file.
tmsize_t write_proc(thandle_t handle, void* data, tmsize_t count) {
    spool_file& s = spool_of(handle);
    if (count <= 0) return 0;
    const std::size_t written = std::fwrite(data, 1, static_cast<std::size_t>(count), s.file);
    if (written != static_cast<std::size_t>(count) && s.error == 0) s.error = errno != 0 ? errno : EIO;
    return static_cast<tmsize_t>(written);
}

tmsize_t read_proc(thandle_t handle, void* data, tmsize_t count) {
    if (count <= 0) return 0;
    return static_cast<tmsize_t>(std::fread(data, 1, static_cast<std::size_t>(count), spool_of(handle).file));
}

toff_t seek_proc(thandle_t handle, toff_t offset, int origin) {
    spool_file& s = spool_of(handle);
    // Offsets from the current position or the end are signed in two's complement.
    if (fseeko(s.file, static_cast<off_t>(offset), origin) != 0) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(s.file));
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) {
    spool_file& s = spool_of(handle);
    const off_t position = ftello(s.file);
    if (fseeko(s.file, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(s.file);
    fseeko(s.file, position, SEEK_SET);
    return static_cast<toff_t>(end);
}

int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// Strips of about this many bytes of rows (at least one row): large enough
// that deflate finds its matches and a strip's task outweighs handing it
// out, small enough that a strip for every thread stays a few MB.
constexpr std::size_t strip_bytes = std::size_t(256) << 10;

std::uint32_t rows_per_strip(ImageRef size, int channels) {
    const std::size_t row_bytes = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(channels);
    const std::size_t rows = std::max<std::size_t>(1, strip_bytes / row_bytes);
    return static_cast<std::uint32_t>(std::min<std::size_t>(rows, static_cast<std::size_t>(size.y)));
}

// Whether the file could pass classic TIFF's 4 GiB: deflate's stored blocks
// at worst, and the strip tables, with room to spare.
bool needs_big_tiff(ImageRef size, int channels) {
    const std::uint64_t rows = static_cast<std::uint64_t>(size.y);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size.x) * rows * static_cast<std::uint64_t>(channels);
    const std::uint64_t strips = rows / rows_per_strip(size, channels) + 1;
    return bytes + bytes / 1024 + 80 * strips + (std::uint64_t(1) << 20) > (std::uint64_t(1) << 32);
}

class tiff_out : public RowWriter {
public:
    tiff_out(std::ostream& out, ImageRef size, int channels)
        : sink(out),
          rows("TIFF", size.y),
          strips(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(channels), rows_per_strip(size, channels),
                 [this](std::uint32_t strip, const unsigned char* data, std::size_t bytes) {
                     write_strip(strip, data, bytes);
                 }),
          file(open_temporary_file("lumo-tiff")),
          spool{file.get(), 0} {
        if (!file) throw WriteError(std::string("TIFF: temporary file: ") + std::strerror(errno));
        Internal::install_tiff_handlers();
        Internal::tiff_last_error[0] = '\0';
        tif.reset(TIFFClientOpen("output", needs_big_tiff(size, channels) ? "wl8" : "wl", &spool, read_proc,
                                 write_proc, seek_proc, close_proc, size_proc, map_proc, unmap_proc));
        if (!tif) fail();
        const bool grey = channels == 1;
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(size.x));
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(size.y));
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(channels));
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, rows_per_strip(size, channels));
    }
    tiff_out(const tiff_out&) = delete;  // libtiff holds the address of `spool`
    tiff_out& operator=(const tiff_out&) = delete;

    void write_rows(const unsigned char* data, std::size_t count) override {
        rows.take(count);
        try {
            strips.add_rows(data, count);
        } catch (...) {
            rows.mark_failed();
            throw;
        }
    }

    void use_tasks(TaskRunner& tasks) override { strips.use_tasks(tasks); }

    void finish() override {
        rows.close();
        try {
            strips.finish();
        } catch (...) {
            rows.mark_failed();
            throw;
        }
        if (!TIFFWriteDirectory(tif.get())) fail();
        tif.reset();
        if (spool.error != 0 || std::fflush(spool.file) != 0) fail();
        copy_to_output();
    }

private:
    [[noreturn]] void fail() {
        rows.mark_failed();
        if (spool.error != 0) throw WriteError(std::string("TIFF: temporary file: ") + std::strerror(spool.error));
        const char* text = Internal::tiff_last_error[0] != '\0' ? Internal::tiff_last_error : "libtiff failed";
        throw WriteError(std::string("TIFF: ") + text);
    }

    // The strips are deflated already: libtiff writes their bytes as they are.
    void write_strip(std::uint32_t strip, const unsigned char* data, std::size_t bytes) {
        if (TIFFWriteRawStrip(tif.get(), strip, const_cast<unsigned char*>(data), static_cast<tmsize_t>(bytes)) < 0)
            fail();
    }

    // A failed stream is left for its owner to report (ostream_sink.h).
    void copy_to_output() {
        std::rewind(spool.file);
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), spool.file);
            if (got == 0) break;
            if (!sink.put(buffer.data(), got)) break;
        }
        sink.rethrow_kept();
        if (std::ferror(spool.file)) throw WriteError(std::string("TIFF: temporary file: ") + std::strerror(errno));
    }

    ostream_sink sink;
    RowCount rows;
    Internal::DeflateStrips strips;  // destroyed last: its tasks are waited for before the file goes
    unique_file file;
    spool_file spool;
    std::unique_ptr<::TIFF, tiff_closer> tif;  // closed before the file
};

}  // namespace

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels) {
    if (size.x <= 0 || size.y <= 0)
        throw WriteError("TIFF: an image of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                         " pixels has no pixels to write");
    return std::unique_ptr<RowWriter>(new tiff_out(out, size, channels));
}

template <class T>
void writeTIFF(const BasicImage<T>& image, std::ostream& out) {
    write_all_rows(*open_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

template void writeTIFF<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeTIFF<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace TIFF
}  // namespace Lumo
