// A raw 8-bit PGM in a regular file, mapped into memory, so that the band
// pipeline reads its rows where they lie instead of copying them into band
// buffers. Rows the pipeline is done with are handed back to the page cache,
// so the process holds only the bands in flight.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "lumo/row_source.h"

namespace Lumo {

class MappedPgm : public RowSource {
public:
    // The mapping of `path`, or null unless it is a regular file holding a
    // well-formed raw PGM with a maxval of 255 and all its pixels (any other
    // file goes to the ordinary readers, which report its faults).
    static std::unique_ptr<MappedPgm> open(const std::string& path);
    ~MappedPgm() override;
    MappedPgm(const MappedPgm&) = delete;
    MappedPgm& operator=(const MappedPgm&) = delete;

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return 1; }
    bool is_2_byte() const override { return false; }
    // Copies, for callers that want the rows in their own buffer.
    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;

    LentRows borrow_rows() override { return LentRows{pixels, static_cast<std::size_t>(width)}; }
    void release_rows_before(long long row) override;

private:
    MappedPgm(void* mapping, std::size_t size, std::size_t offset, int width, int height);

    void* mapping;
    std::size_t mapping_size;
    const unsigned char* pixels;
    int width, height;
    long long next_row = 0;
    std::size_t released = 0;  // bytes from the mapping's start already handed back
};

}  // namespace Lumo
