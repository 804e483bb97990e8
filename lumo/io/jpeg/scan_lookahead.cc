#include "lumo/io/jpeg/scan_lookahead.h"

#include <algorithm>
#include <vector>

namespace Lumo {
namespace JPEG {

namespace {

// A file's headers up to its first scan lie in this much; a file whose
// first scan lies further is not read ahead (its rows are still counted).
constexpr std::uint64_t header_bytes = 256 * 1024;
constexpr std::uint64_t most_bytes_read_ahead = std::uint64_t(64) << 20;

// Reads `count` bytes from the stream's position into `data` from `offset` on; the bytes read.
std::size_t read_into(std::istream& in, std::vector<unsigned char>& data, std::size_t offset, std::size_t count) {
    in.read(reinterpret_cast<char*>(data.data() + offset), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount());
}

}  // namespace

bool count_scans_ahead(std::istream& in, std::uint64_t bytes, jpeg_stream_work& work) {
    if (bytes == 0 || bytes > most_bytes_read_ahead) return false;
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return false;
    bool counted = false;
    try {
        std::vector<unsigned char> data(static_cast<std::size_t>(std::min(bytes, header_bytes)));
        std::size_t size = read_into(in, data, 0, data.size());
        // Only the headers of a single-scan file are read.
        const jpeg_stream_work start = count_jpeg_stream_work(data.data(), size);
        if (start.scans > 0 && start.multi_scan) {
            data.resize(static_cast<std::size_t>(bytes));
            if (size == header_bytes) size += read_into(in, data, size, data.size() - size);
            work = count_jpeg_stream_work(data.data(), size);
            counted = true;
        }
    } catch (...) {
        // A stream that throws is read by the decoder as it comes.
    }
    in.clear();
    in.seekg(here);
    return counted && !in.fail();
}

}  // namespace JPEG
}  // namespace Lumo
