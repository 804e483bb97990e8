// BMP output: 8-bit grey with the identity palette or 24-bit blue, green,
// red, bottom row first. Rows come top first, so they are held, coded as
// stored, until the last one: in memory up to a bound, past it in a
// temporary file, and written out in reverse by finish().
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/bmp/bmp_header.h"
#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/shared/ostream_sink.h"
#include "lumo/io/shared/row_count.h"
#include "lumo/io/shared/temporary_file.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace BMP {

namespace {

using Exceptions::Image_IO::WriteError;

// Stored rows held in memory before they go to a temporary file.
constexpr std::size_t held_byte_limit = std::size_t(8) << 20;
// Rows read back from the temporary file at once, in bytes.
constexpr std::size_t read_back_bytes = std::size_t(1) << 20;

[[noreturn]] void temporary_file_failed(int error) {
    throw WriteError(std::string("BMP: temporary file: ") + std::strerror(error != 0 ? error : EIO));
}

class bmp_out : public RowWriter {
public:
    bmp_out(std::ostream& out, ImageRef size, int channels)
        : out(out), sink(out), rows("BMP", size.y), size(size), channels(channels),
          row_bytes(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(channels)),
          stride((row_bytes + 3) / 4 * 4) {}

    void write_rows(const unsigned char* data, std::size_t count) override {
        rows.take(count);
        // All rows at once (a whole image): written straight out, nothing held.
        if (taken == 0 && count == static_cast<std::size_t>(size.y)) {
            write_header();
            for (std::size_t y = count; y-- > 0 && !sink.failed();) put_row(data + y * row_bytes);
            sink.rethrow_kept();
            written = true;
            return;
        }
        for (std::size_t i = 0; i < count; ++i) hold(data + i * row_bytes);
        taken += count;
    }

    void finish() override {
        rows.close();
        if (written) return;
        write_header();
        if (spool)
            write_spooled_rows();
        else
            for (std::size_t y = taken; y-- > 0 && !sink.failed();) sink.put(held.data() + y * stride, stride);
        sink.rethrow_kept();
    }

private:
    void write_header() { write_bmp_header(size.x, size.y, channels, out); }

    // One picture row as stored: blue, green, red for colour; zero padding.
    void code_row(const unsigned char* row, unsigned char* stored) const {
        if (channels == 1) {
            if (row_bytes > 0) std::memcpy(stored, row, row_bytes);
        } else {
            for (std::size_t x = 0; x < row_bytes; x += 3) {
                stored[x] = row[x + 2];
                stored[x + 1] = row[x + 1];
                stored[x + 2] = row[x];
            }
        }
        std::fill(stored + row_bytes, stored + stride, 0);
    }

    void put_row(const unsigned char* row) {
        coded.resize(stride);
        code_row(row, coded.data());
        sink.put(coded.data(), stride);
    }

    void hold(const unsigned char* row) {
        if (!spool && held.size() + stride > held_byte_limit) {
            spool = open_temporary_file("lumo-bmp");
            if (!spool) temporary_file_failed(errno);
            if (!held.empty() && std::fwrite(held.data(), 1, held.size(), spool.get()) != held.size())
                temporary_file_failed(errno);
            std::vector<unsigned char>().swap(held);
        }
        if (!spool) {
            held.resize(held.size() + stride);
            code_row(row, held.data() + held.size() - stride);
            return;
        }
        coded.resize(stride);
        code_row(row, coded.data());
        if (std::fwrite(coded.data(), 1, stride, spool.get()) != stride) temporary_file_failed(errno);
    }

    // The stored rows, last first, read back a run of rows at a time.
    void write_spooled_rows() {
        if (std::fflush(spool.get()) != 0) temporary_file_failed(errno);
        const std::size_t run = std::max<std::size_t>(1, read_back_bytes / std::max<std::size_t>(stride, 1));
        std::vector<unsigned char> rows_read(run * stride);
        for (std::size_t end = taken; end > 0 && !sink.failed();) {
            const std::size_t first = end > run ? end - run : 0;
            const std::size_t bytes = (end - first) * stride;
            if (fseeko(spool.get(), static_cast<off_t>(first * stride), SEEK_SET) != 0 ||
                std::fread(rows_read.data(), 1, bytes, spool.get()) != bytes)
                temporary_file_failed(errno);
            for (std::size_t y = end - first; y-- > 0 && !sink.failed();) sink.put(rows_read.data() + y * stride, stride);
            end = first;
        }
    }

    std::ostream& out;
    ostream_sink sink;
    RowCount rows;
    ImageRef size;
    int channels;
    std::size_t row_bytes;  // of a picture row
    std::size_t stride;     // of a stored row, padded to 4 bytes
    std::size_t taken = 0;
    bool written = false;
    std::vector<unsigned char> coded;  // one stored row
    std::vector<unsigned char> held;   // the stored rows so far, before any spool
    unique_file spool;
};

}  // namespace

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels) {
    if (size.x < 0 || size.y < 0)
        throw WriteError("BMP: an image of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                         " pixels cannot be written");
    if (channels != 1 && channels != 3)
        throw WriteError("BMP: an image of " + std::to_string(channels) +
                         " channels: rows are written with 1 (grey) or 3 (RGB)");
    return std::unique_ptr<RowWriter>(new bmp_out(out, size, channels));
}

template <class T>
void writeBMP(const BasicImage<T>& image, std::ostream& out) {
    write_all_rows(*open_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

template void writeBMP<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writeBMP<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace BMP
}  // namespace Lumo
