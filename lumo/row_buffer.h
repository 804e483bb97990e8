// Rows of a fixed size in one buffer that grows as rows arrive, so that a
// file declaring a huge picture but holding little data costs no more than
// about twice the rows it has. Reused from band to band, it seldom touches
// the heap once it has its size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace Lumo {

class RowBuffer {
public:
    explicit RowBuffer(std::size_t row_bytes = 0) : bytes(row_bytes) {}

    std::size_t row_bytes() const { return bytes; }
    long long capacity() const { return rows_allocated; }
    unsigned char* row(long long index) { return data.get() + static_cast<std::size_t>(index) * bytes; }
    const unsigned char* row(long long index) const { return data.get() + static_cast<std::size_t>(index) * bytes; }

    // Room for at least `rows` rows, keeping the first `keep`: when it must
    // grow, to twice its size or `rows`, whichever is more, but never past
    // `limit` rows (at least `rows`).
    void make_room(long long rows, long long keep = 0, long long limit = -1) {
        if (rows <= rows_allocated) return;
        long long grown = std::max(rows, 2 * rows_allocated);
        if (limit >= rows) grown = std::min(grown, limit);
        std::unique_ptr<unsigned char[]> larger(new unsigned char[static_cast<std::size_t>(grown) * bytes]);
        if (keep > 0) std::memcpy(larger.get(), data.get(), static_cast<std::size_t>(keep) * bytes);
        data.swap(larger);
        rows_allocated = grown;
    }

private:
    std::size_t bytes;
    std::unique_ptr<unsigned char[]> data;
    long long rows_allocated = 0;
};

}  // namespace Lumo
