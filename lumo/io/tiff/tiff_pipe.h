// TIFF from a pipe or a terminal. libtiff seeks all over a file, so such a
// stream is read into memory first, up to a limit, and the TIFF is decoded
// from there exactly as from a file.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace TIFF {

class tiff_in;

namespace Internal {

// A seekable, read-only stream buffer over bytes it does not copy.
class memory_source_buffer : public std::streambuf {
public:
    memory_source_buffer(const char* data, std::size_t size);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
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
    std::string bytes;
    memory_source_buffer buffer;
    std::istream stream;
    std::unique_ptr<tiff_in> reader;
};

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
