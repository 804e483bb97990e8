// The rows of a picture decoded whole (an interlaced PNG), in blocks of
// whole rows of about a page, made on first use (zeroed if asked), so that
// memory, address space included, follows the rows written rather than the
// size declared, and can be counted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace Lumo {
namespace PNG {
namespace Internal {

class picture_rows {
public:
    picture_rows() = default;
    // `row_bytes` > 0; the caller has bounded row_bytes * height.
    picture_rows(std::size_t row_bytes, std::size_t height, bool zeroed)
        : row_bytes(row_bytes), rows_per_block(std::max<std::size_t>(1, block_bytes / row_bytes)), zeroed(zeroed),
          blocks((height + rows_per_block - 1) / rows_per_block) {}

    // Row `y`; zeroed, if asked, until something writes it.
    unsigned char* row(std::size_t y) {
        std::unique_ptr<unsigned char[]>& block = blocks[y / rows_per_block];
        if (!block) {
            const std::size_t size = rows_per_block * row_bytes;
            block.reset(zeroed ? new unsigned char[size]() : new unsigned char[size]);
            bytes_made += rows_per_block * row_bytes;
        }
        return block.get() + (y % rows_per_block) * row_bytes;
    }

    bool empty() const { return blocks.empty(); }
    // The bytes of the blocks made so far.
    std::size_t bytes_held() const { return bytes_made; }

private:
    static constexpr std::size_t block_bytes = 4096;
    std::size_t bytes_made = 0;
    std::size_t row_bytes = 0;
    std::size_t rows_per_block = 1;
    bool zeroed = false;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
};

}  // namespace Internal
}  // namespace PNG
}  // namespace Lumo
