// A growable run of bytes whose new room is not cleared: outputs rendered
// band by band write every byte they take, and clearing megabytes per band
// first would cost as much again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace Lumo {

class ByteBuffer {
public:
    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    std::size_t size() const { return used; }
    // Empties the buffer; its room stays for the next use.
    void clear() { used = 0; }

    // Room for `count` more bytes at the end, uninitialised; the caller
    // fills them, then marks how many it used with commit().
    char* room(std::size_t count) {
        if (count > room_size - used) {
            // At least doubled, so that appending byte runs stays linear.
            const std::size_t grown = std::max(used + count, 2 * room_size);
            std::unique_ptr<char[]> larger(new char[grown]);
            if (used > 0) std::memcpy(larger.get(), bytes.get(), used);
            bytes.swap(larger);
            room_size = grown;
        }
        return bytes.get() + used;
    }
    void commit(std::size_t count) { used += count; }

    void append(const char* text, std::size_t count) {
        std::memcpy(room(count), text, count);
        commit(count);
    }

private:
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::size_t room_size = 0;
};

}  // namespace Lumo
