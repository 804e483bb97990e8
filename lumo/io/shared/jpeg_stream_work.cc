/*
 * Walks the marker segments of a JPEG stream and adds up what decoding would cost. A frame header
 * sets the size and sampling that later scan headers are measured against, so a scan ahead of any
 * frame adds only its data bytes. The walk ends at the end-of-image marker, at a byte that starts
 * no marker or at a segment that does not fit, and what was counted by then is returned.
 */
#include "lumo/io/shared/jpeg_stream_work.h"

#include <algorithm>
#include <cstring>

#include "lumo/io/shared/decode_budget.h"

namespace Lumo {

namespace {

struct component {
    int id, h, v;
};

// The frame: its size and components, as its SOF segment gives them.
struct frame {
    int width = 0, height = 0, count = 0, h_max = 1, v_max = 1;
    bool arithmetic = false;
    bool progressive = false;
    component components[4];
};

unsigned read16(const unsigned char* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

bool is_frame_marker(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Example: 100 pixels at sampling 1 of at most 2 give 50 samples, hence 7 blocks.
std::uint64_t blocks_across(int pixels, int sampling, int max_sampling) {
    // Component size rounded up, as libjpeg computes it, in blocks of 8.
    const std::uint64_t samples = (static_cast<std::uint64_t>(pixels) * sampling + max_sampling - 1) / max_sampling;
    return (samples + 7) / 8;
}

// The block visits of a scan of the components `ids`, MCU padding included.
std::uint64_t scan_blocks(const frame& f, const unsigned char* ids, int count) {
    // A scan of one component is not interleaved, so it visits just that component's own blocks,
    // without padding to whole MCUs.
    if (count == 1) {
        for (int i = 0; i < f.count; ++i)
            if (f.components[i].id == ids[0])
                return blocks_across(f.width, f.components[i].h, f.h_max) *
                       blocks_across(f.height, f.components[i].v, f.v_max);
        return 0;
    }
    // The scan header gives each component two bytes, the id first, hence the step of 2 through
    // ids.
    std::uint64_t per_mcu = 0;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < f.count; ++i)
            if (f.components[i].id == ids[2 * k])
                per_mcu += static_cast<std::uint64_t>(f.components[i].h) * f.components[i].v;
    // An MCU covers 8 * h_max by 8 * v_max pixels. A 100 x 100 image with sampling 2x2, 1x1, 1x1
    // has 7 x 7 MCUs of 6 blocks, 294 visits.
    const std::uint64_t mcus_across = (static_cast<std::uint64_t>(f.width) + 8 * f.h_max - 1) / (8 * f.h_max);
    const std::uint64_t mcus_down = (static_cast<std::uint64_t>(f.height) + 8 * f.v_max - 1) / (8 * f.v_max);
    return mcus_across * mcus_down * per_mcu;
}

}  // namespace

jpeg_stream_work count_jpeg_stream_work(const unsigned char* data, std::size_t size) {
    using namespace DecodeBudget;
    jpeg_stream_work work;
    frame f;
    bool have_frame = false;
    std::size_t i = 0;
    while (i + 4 <= size) {
        if (data[i] != 0xFF) break;
        const int marker = data[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // Start-of-image and restart markers carry no length field, so reading one here would
        // misplace the next segment.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9) break;
        const std::size_t length = read16(data + i + 2);
        // The length counts its own two bytes but not the marker's two.
        if (length < 2 || i + 2 + length > size) break;
        const unsigned char* segment = data + i + 4;
        if (is_frame_marker(marker) && length >= 8) {
            f = frame();
            f.height = static_cast<int>(read16(segment + 1));
            f.width = static_cast<int>(read16(segment + 3));
            f.count = std::min<int>(segment[5], 4);
            f.arithmetic = marker >= 0xC9;
            f.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            // The component entries, three bytes each, must lie inside the segment before they are
            // read.
            if (length < 8 + 3u * static_cast<unsigned>(f.count)) break;
            for (int c = 0; c < f.count; ++c) {
                const unsigned char* p = segment + 6 + 3 * c;
                // A sampling factor of 0 is raised to 1, so that the component still counts
                // blocks.
                f.components[c] = {p[0], std::max(1, p[1] >> 4), std::max(1, p[1] & 15)};
                f.h_max = std::max(f.h_max, f.components[c].h);
                f.v_max = std::max(f.v_max, f.components[c].v);
            }
            have_frame = true;
            work.ns += pixel_work_ns(static_cast<std::uint64_t>(f.width) * f.height, f.count);
        } else if (marker == 0xDA && have_frame && length >= 3) {
            const int count = segment[0];
            // The count comes from the data, so this check must precede the reads of the band and
            // bit position behind the ids.
            if (length < 6 + 2u * static_cast<unsigned>(count)) break;
            const unsigned char* spectral = segment + 1 + 2 * count;
            const int first = spectral[0], last = spectral[1], high_bit = spectral[2] >> 4;
            const std::uint64_t blocks = scan_blocks(f, segment + 1, count);
            const bool refinement = high_bit != 0;
            work.ns += scan_work_ns(blocks, first, last, refinement, f.arithmetic);
            if (f.arithmetic) work.most_ac_decisions += blocks * most_ac_decisions(first, last, refinement);
            // Decided at the first counted scan alone, hence before the increment.
            if (work.scans == 0) work.multi_scan = f.progressive || count < f.count;
            ++work.scans;
        }
        i += 2 + length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker other than a restart.
            const std::size_t start = i;
            // FF 00 is a stuffed data byte and FF D0 to FF D7 are restarts, so neither ends the
            // data; memchr jumps from one FF to the next.
            while (i + 1 < size && !(data[i] == 0xFF && data[i + 1] != 0 && (data[i + 1] < 0xD0 || data[i + 1] > 0xD7))) {
                const void* next = std::memchr(data + i + 1, 0xFF, size - i - 1);
                i = next == nullptr ? size : static_cast<std::size_t>(static_cast<const unsigned char*>(next) - data);
            }
            work.ns += data_ns(std::min(i, size) - start, f.arithmetic);
        }
    }
    return work;
}

}  // namespace Lumo
