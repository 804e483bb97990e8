// A reader that hands every call on to another reader it owns, for wrappers
// that keep something alive beside it (the stream it reads, a replay of the
// bytes a sniffer took).
#pragma once

#include <memory>
#include <utility>

#include "lumo/row_source.h"

namespace Lumo {

class ForwardingSource : public RowSource {
public:
    int x_size() const override { return reader->x_size(); }
    int y_size() const override { return reader->y_size(); }
    int channels() const override { return reader->channels(); }
    bool is_2_byte() const override { return reader->is_2_byte(); }
    void read_pixel_lines(unsigned char* data, unsigned long rows) override { reader->read_pixel_lines(data, rows); }
    void read_pixel_lines(unsigned short* data, unsigned long rows) override { reader->read_pixel_lines(data, rows); }
    LentRows borrow_rows() override { return reader->borrow_rows(); }
    void release_rows_before(long long row) override { reader->release_rows_before(row); }

protected:
    ForwardingSource() = default;
    explicit ForwardingSource(std::unique_ptr<RowSource> inner) : reader(std::move(inner)) {}

    // Set by the wrapper before any call is forwarded.
    std::unique_ptr<RowSource> reader;
};

}  // namespace Lumo
