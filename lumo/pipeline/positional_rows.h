// A source whose rows can be read at any position, by several threads at
// once (a file read with positional reads). The band pipeline's workers then
// read their own bands' rows, in parallel, where a source that reads in
// order has them read in turn by the calling thread.
#pragma once

namespace Lumo {

class PositionalRows {
public:
    virtual ~PositionalRows() = default;
    // Copies rows [first_row, first_row + rows) of the image to `data`, rows
    // packed. Safe to call from several threads at once.
    virtual void read_rows_at(long long first_row, unsigned long rows, unsigned char* data) const = 0;
};

}  // namespace Lumo
