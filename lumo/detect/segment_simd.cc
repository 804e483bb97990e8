// Level choice and the image scan behind the vector segment test.
#include "lumo/detect/segment_simd.h"

#include <algorithm>
#include <cstdint>

#include "lumo/detect/ring.h"
#include "lumo/detect/segment_simd_rows.h"

namespace Lumo {
namespace Internal {

namespace {

// Whether the 32-bit ring pattern `ring` (bit k: ring pixel k passed) holds
// n set bits in a row, the ring wrapping from 15 to 0.
bool has_arc(uint32_t ring, int n) {
    const uint32_t twice = ring | ring << 16;
    uint32_t run = twice;
    for (int i = 1; i < n; ++i) run &= twice >> i;
    return run != 0;
}

}  // namespace

int segment_row_scalar(int n, const unsigned char* row, int y, int width, int stride, int threshold,
                       ImageRef* corners) {
    int offset[16];
    ring_element_offsets(stride, offset);
    int count = 0;
    for (int x = 3; x < width - 3; ++x) {
        const unsigned char* p = row + x;
        const int bright_bound = *p + threshold, dark_bound = *p - threshold;
        uint32_t brighter = 0, darker = 0;
        for (int k = 0; k < 16; ++k) {
            const int v = p[offset[k]];
            brighter |= static_cast<uint32_t>(v > bright_bound) << k;
            darker |= static_cast<uint32_t>(v < dark_bound) << k;
        }
        if (has_arc(brighter, n) || has_arc(darker, n)) corners[count++] = ImageRef(x, y);
    }
    return count;
}

bool segment_level_available(SegmentLevel level) {
    switch (level) {
        case SegmentLevel::Tree: return true;
#ifdef LUMO_SEGMENT_SIMD_X86
        case SegmentLevel::Sse2: __builtin_cpu_init(); return __builtin_cpu_supports("sse2");
        // Also false when the operating system does not save the AVX registers.
        case SegmentLevel::Avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                   __builtin_cpu_supports("bmi");
#endif
        default: return false;
    }
}

SegmentLevel fastest_segment_level() {
    static const SegmentLevel fastest = segment_level_available(SegmentLevel::Avx2)   ? SegmentLevel::Avx2
                                        : segment_level_available(SegmentLevel::Sse2) ? SegmentLevel::Sse2
                                                                                      : SegmentLevel::Tree;
    return fastest;
}

bool segment_test_vector(SegmentLevel level, int n, const BasicImage<unsigned char>& image,
                         std::vector<ImageRef>& corners, int threshold) {
    if (level == SegmentLevel::Tree || n < 7 || n > 12 || !segment_level_available(level)) return false;
    const int width = image.size().x, height = image.size().y;
    // No centre lies 3 pixels inside the edges; beyond 255 no pixel is
    // brighter than c + t or darker than c - t.
    if (width <= 6 || height <= 6 || threshold > 255) return true;

    const int stride = ring_row_stride(image);
    // Below -256 every pixel is brighter and darker than the bounds, as at -256.
    threshold = std::max(threshold, -256);
    int (*scan_row)(int, const unsigned char*, int, int, int, int, ImageRef*) = segment_row_scalar;
#ifdef LUMO_SEGMENT_SIMD_X86
    scan_row = level == SegmentLevel::Avx2 ? segment_row_avx2 : segment_row_sse2;
#endif
    // Room for one corner in sixteen centres up front (for t < 0, where most
    // centres are corners, for all of them), within a bound: growing the list
    // by doubling copies it and touches fresh pages each time, while room
    // never written costs only address space.
    const size_t centres = static_cast<size_t>(width - 6) * static_cast<size_t>(height - 6);
    corners.reserve(corners.size() + (threshold < 0 ? std::min<size_t>(centres, size_t(1) << 24)
                                                    : std::min<size_t>(centres / 16, size_t(1) << 22)));
    std::vector<ImageRef> row_corners(static_cast<size_t>(width) - 2);
    for (int y = 3; y < height - 3; ++y) {
        const int count = scan_row(n, image[y], y, width, stride, threshold, row_corners.data());
        corners.insert(corners.end(), row_corners.begin(), row_corners.begin() + count);
    }
    return true;
}

}  // namespace Internal
}  // namespace Lumo
