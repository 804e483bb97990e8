// Pixel storage that starts on an N-byte boundary. Every live buffer is
// recorded in a per-type registry so that release() can find the raw block
// the aligned address was carved from.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>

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

// A large image is filled once, row by row; on Linux, huge pages spare most
// of the page faults that filling it would otherwise cost.
inline void advise_huge_pages(char* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const std::size_t page = 4096, worthwhile = 4u << 20;
    if (bytes < worthwhile) return;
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

    static T* alloc(unsigned long count) {
        char* raw = new char[count * sizeof(T) + N];
        advise_huge_pages(raw, count * sizeof(T) + N);
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
        // The next multiple of N strictly above raw: the N spare bytes cover the shift.
        T* aligned = reinterpret_cast<T*>(raw - address % N + N);
        try {
            buffers()[aligned] = entry{raw, static_cast<std::uint32_t>(count)};
        } catch (...) {
            delete[] raw;
            throw;
        }
        return aligned;
    }

    static void release(T* p) {
        auto it = buffers().find(p);
        assert(it != buffers().end());
        placement_delete<T, 20>::free(p, it->second.count);
        delete[] it->second.block;
        buffers().erase(it);
    }
};

}  // namespace Internal
}  // namespace Lumo
