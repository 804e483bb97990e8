// The decoding work of a whole JPEG stream, counted from its frame and scan
// headers without decoding anything: for JPEG data that another library
// decodes, such as the strips and tiles of a JPEG-compressed TIFF (nothing
// can count what that library decodes, so arithmetic-coded blocks are
// counted at the most decisions a block can take), and for the scans of a
// JPEG file before libjpeg reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Lumo {

struct jpeg_stream_work {
    // What decoding certainly takes, as decode_budget.h counts it: scans,
    // their visits and DC decisions, pixels and data.
    std::uint64_t ns = 0;
    // The most decisions the AC coefficients of arithmetic-coded scans can
    // take besides.
    std::uint64_t most_ac_decisions = 0;
    int scans = 0;
    // Whether the first scan leaves parts of the image to later scans
    // (progressive, or fewer components than the frame): libjpeg then reads
    // every scan before the first row.
    bool multi_scan = false;
};

// The work of the stream in `data`; whatever follows a damaged or missing
// header is not counted (the decoder refuses it there too).
jpeg_stream_work count_jpeg_stream_work(const unsigned char* data, std::size_t size);

}  // namespace Lumo
