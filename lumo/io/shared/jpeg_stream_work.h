// The decoding work of a whole JPEG stream, counted from its frame and scan
// headers without decoding anything: for JPEG data that another library
// decodes, such as the strips and tiles of a JPEG-compressed TIFF. Nothing
// can count what that library decodes, so arithmetic-coded blocks are
// counted at the most decisions a block can take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Lumo {

struct jpeg_stream_work {
    std::uint64_t ns = 0;  // as decode_budget.h counts it: scans, decisions, pixels and data
    int scans = 0;
};

// The work of the stream in `data`; whatever follows a damaged or missing
// header is not counted (the decoder refuses it there too).
jpeg_stream_work count_jpeg_stream_work(const unsigned char* data, std::size_t size);

}  // namespace Lumo
