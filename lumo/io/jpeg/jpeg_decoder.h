// The JPEG reader object: sets up libjpeg on a stream and hands out rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>

#include <jpeglib.h>

#include "lumo/read_limits.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace JPEG {

// Limits that keep a small hostile file from costing unbounded time or memory.
// Real files have a few dozen scans at most.
constexpr int max_scans = 1000;
// libjpeg needs much memory only for images it must hold whole (progressive
// and multi-scan files, 2 bytes per sample): this lets a progressive 4:2:0
// photo of 110 Mpixel through, and keeps the largest progressive grey image
// it admits, with its grey copy, under 512 MB. Single-scan files of any size
// need little.
constexpr long max_decoder_memory = 320L * 1024 * 1024;

// libjpeg's progress monitor, extended with the work counted so far (see
// decode_budget.h). libjpeg calls it before each row of blocks of a scan and
// before each output row, so the work of what comes next is counted before it
// is done, and the file is refused as soon as its budget is passed. The
// decisions of arithmetic-coded blocks show only once decoded: the monitor
// passes the entropy decoder's calls through count_decisions, which counts
// each MCU as it comes.
struct work_monitor {
    jpeg_progress_mgr manager;  // first, so that the decoder's progress points at the whole object
    std::uint64_t charged_ns;   // the work done, and that of the step about to start
    std::uint64_t decisions;    // the arithmetic decisions of the MCUs decoded
    std::uint64_t decisions_checked;  // the decisions when the budget was last checked
    int counted_scan;           // the scan whose rows are being counted
    std::uint64_t scan_row_ns;  // the work of one row of blocks of that scan
    unsigned scan_rows_charged;
    unsigned output_rows_charged;
    std::uint64_t stream_bytes;  // the data from the file's start, 0 when unknown (a pipe)
    unsigned allowance_scale;    // ReadLimits::allowance_scale
    // The arithmetic decoder's own MCU decoding, which count_decisions calls.
    boolean (*decode_mcu)(j_decompress_ptr, JBLOCKROW*);
};

// Built on a stream: reads the headers and starts decompression. Then hands
// out whole decoded rows, packed: one byte per pixel for grey files, red,
// green and blue for colour files, CMYK and YCCK files included: their ink
// becomes red, green and blue as r = c * k / 255 (rounded) when an Adobe
// segment marks the samples as inverted, as Adobe's programs write them, and
// r = (255 - c) * (255 - k) / 255 otherwise; likewise g and b. Files that
// libjpeg decodes to any other number of channels are refused.
class jpeg_in : public RowSource {
public:
    // `limits.allowance_scale` scales the work a file may take.
    explicit jpeg_in(std::istream& in, const ReadLimits& limits = ReadLimits());
    ~jpeg_in() override;
    jpeg_in(const jpeg_in&) = delete;
    jpeg_in& operator=(const jpeg_in&) = delete;

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return false; }

    // Decodes `rows` rows of width * channels() bytes each into `data`.
    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    using RowSource::read_pixel_lines;

private:
    // `rows` rows of `row_bytes` bytes as libjpeg decodes them.
    void decode(unsigned char* data, unsigned long rows, unsigned long row_bytes);

    int width;
    int height;
    int channel_count;
    jpeg_decompress_struct decoder;
    jpeg_error_mgr error_manager;
    std::istream& stream;
    work_monitor scan_monitor;
    unsigned long lines_read;
    bool inverted_ink;                         // CMYK samples in Adobe's inverted convention
    std::unique_ptr<unsigned char[]> ink_row;  // CMYK files: one decoded row of four samples a pixel
    bool failed;  // an error left the decompression unfinished: abandon it
};

}  // namespace JPEG
}  // namespace Lumo
