// A raw 8-bit PGM in a regular file, read with positional reads straight
// into the band pipeline's buffers: one copy from the page cache, no stream
// buffer between, made by the workers in parallel. The file is not mapped: a mapped file that another
// process shrinks faults on the first missing page, where a read simply
// comes up short and fails as a truncated file does.
#pragma once

#include <memory>
#include <string>

#include "lumo/pipeline/positional_rows.h"
#include "lumo/row_source.h"

namespace Lumo {

class RawPgmFile : public RowSource, public PositionalRows {
public:
    // The reader of `path`, or null unless it is a regular file holding a
    // well-formed raw PGM with a maxval of 255 and all its pixels (any other
    // file goes to the ordinary readers, which report its faults).
    static std::unique_ptr<RawPgmFile> open(const std::string& path);
    ~RawPgmFile() override;
    RawPgmFile(const RawPgmFile&) = delete;
    RawPgmFile& operator=(const RawPgmFile&) = delete;

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return 1; }
    bool is_2_byte() const override { return false; }
    // Throws MalformedImage "EOF in data" when the file has shrunk since it
    // was opened.
    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;
    // The same, at any row, from any thread; the rows read in order are not
    // moved on.
    void read_rows_at(long long first_row, unsigned long rows, unsigned char* data) const override;

private:
    RawPgmFile(int fd, long long offset, int width, int height);

    int fd;
    long long pixels_offset;
    int width, height;
    long long next_row = 0;
};

}  // namespace Lumo
