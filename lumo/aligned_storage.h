// Pixel buffers that start on a 16-byte boundary, owned through
// std::shared_ptr so that images share them safely across threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace Lumo {
namespace Internal {

constexpr std::size_t pixel_alignment = 16;
// Buffers this large are worth backing with huge pages of this size.
constexpr std::size_t huge_page = std::size_t(2) << 20, huge_pages_worthwhile = std::size_t(4) << 20;

// A large image is filled once, row by row; on Linux, huge pages spare most
// of the page faults that filling it would otherwise cost.
inline void advise_huge_pages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

// Room for `count` elements, not initialised (pixel types are trivial, and
// untouched pages of a large buffer cost nothing). A large buffer starts and
// ends on huge-page boundaries, so that huge pages can back all of it.
template <class T>
std::shared_ptr<T> aligned_buffer(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) - huge_page) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    const bool large = bytes >= huge_pages_worthwhile;
    const std::size_t alignment = large ? huge_page : pixel_alignment;
    const std::size_t span = (bytes + alignment - 1) / alignment * alignment;
    void* const block = ::operator new(span == 0 ? alignment : span, std::align_val_t(alignment));
    if (large) advise_huge_pages(block, span);
    // The deleter cannot throw, so shared_ptr frees the block itself when
    // its control block cannot be allocated.
    return std::shared_ptr<T>(static_cast<T*>(block),
                              [alignment](T* p) { ::operator delete(p, std::align_val_t(alignment)); });
}

}  // namespace Internal
}  // namespace Lumo
