// Pixel storage that starts on an N-byte boundary. Every live buffer is
// recorded in a per-type registry so that release() can find the raw block
// the aligned address was carved from. The registry is locked: images are
// made and freed on several threads at once when a run reads many.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include <sys/mman.h>

namespace Lumo {
namespace Internal {

// Destroys elements in blocks of 2^N so that huge buffers never need a
// per-element loop for the trivially destructible pixel types we use.
template <class T, int N>
struct placement_delete {
    struct Array {
        T elements[std::size_t(1) << N];
        ~Array() = default;
    };

    static void destruct(T* p) { reinterpret_cast<Array*>(p)->~Array(); }

    static void free(T* p, unsigned long n) {
        const unsigned long block = 1UL << N;
        if (n < block) {
            placement_delete<T, N - 1>::free(p, n);
            return;
        }
        placement_delete<T, N>::free(p + block, n - block);
        destruct(p);
    }
};

template <class T>
struct placement_delete<T, -1> {
    static void free(T*, unsigned long) {}
};

// Buffers this large are worth backing with huge pages of this size.
constexpr std::size_t huge_page = std::size_t(2) << 20, huge_pages_worthwhile = std::size_t(4) << 20;

// A large image is filled once, row by row; on Linux, huge pages spare most
// of the page faults that filling it would otherwise cost. They can only
// back the whole, aligned huge pages inside the region.
inline void advise_huge_pages(char* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const std::size_t page = 4096;
    if (bytes < huge_pages_worthwhile) return;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) / page * page;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

template <class T, int N>
struct aligned_mem {
    struct entry {
        char* block;
        std::uint32_t count;
    };

    // Built on first use, so it exists before any allocation, static ones included.
    static std::map<T*, entry>& buffers() {
        static std::map<T*, entry> registry;
        return registry;
    }
    static std::mutex& registry_lock() {
        static std::mutex lock;
        return lock;
    }

    static T* alloc(unsigned long count) {
        // A large buffer starts and ends on huge-page boundaries, so that
        // huge pages can back all of it; the part of the raw block before
        // the start is never touched.
        const std::size_t bytes = count * sizeof(T);
        const bool large = bytes >= huge_pages_worthwhile;
        const std::size_t span = large ? (bytes + huge_page - 1) / huge_page * huge_page : bytes;
        const std::size_t alignment = large ? huge_page : N;
        char* raw = new char[span + alignment];
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
        // The next multiple of the alignment strictly above raw: the spare
        // bytes cover the shift.
        char* start = raw - address % alignment + alignment;
        if (large) advise_huge_pages(start, span);
        T* aligned = reinterpret_cast<T*>(start);
        try {
            const std::lock_guard<std::mutex> hold(registry_lock());
            buffers()[aligned] = entry{raw, static_cast<std::uint32_t>(count)};
        } catch (...) {
            delete[] raw;
            throw;
        }
        return aligned;
    }

    static void release(T* p) {
        entry found;
        {
            const std::lock_guard<std::mutex> hold(registry_lock());
            auto it = buffers().find(p);
            assert(it != buffers().end());
            found = it->second;
            buffers().erase(it);
        }
        placement_delete<T, 20>::free(p, found.count);
        delete[] found.block;
    }
};

}  // namespace Internal
}  // namespace Lumo
