// TIFF from a pipe or a terminal. libtiff seeks all over a file, so such a
// stream is read into memory first, up to a limit, and the TIFF is decoded
// from there exactly as from a file.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace TIFF {

class tiff_in;

namespace Internal {

// The bytes of a pipe, read to its end and held in pieces of 1 MiB, seen as
// a seekable, read-only stream buffer. Pieces, not one block that doubles as
// it grows, so that holding the limit never takes twice the limit.
class held_pipe_buffer : public std::streambuf {
public:
    // Throws UnsupportedImageType when the pipe holds more than `limit` bytes.
    held_pipe_buffer(std::istream& pipe, std::uint64_t limit);

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    // Makes the get area the piece holding `position` (at most `size`).
    void show(std::uint64_t position);

    std::vector<std::unique_ptr<char[]>> pieces;
    std::uint64_t size;
    std::size_t current;  // the piece shown, or pieces.size() at the end
};

// Holds the bytes read from the pipe and the reader decoding them.
class tiff_memory_in : public RowSource {
public:
    // Holds at most limits.held_input_bytes of the pipe.
    tiff_memory_in(std::istream& pipe, const ReadLimits& limits);
    ~tiff_memory_in() override;

    int x_size() const override;
    int y_size() const override;
    int channels() const override;
    bool is_2_byte() const override;
    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    held_pipe_buffer buffer;
    std::istream stream;
    std::unique_ptr<tiff_in> reader;
};

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
