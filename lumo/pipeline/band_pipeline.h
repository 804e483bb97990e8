// The band pipeline: an image read, converted to grey and searched for
// corners band by band, so that memory holds a few dozen bands whatever the
// image's size. The calling thread decodes while a pool of workers converts,
// detects and prepares the output of earlier bands; the output is delivered
// in band order, and is the same for every number of threads.
#pragma once

#include <cstddef>
#include <vector>

#include "lumo/detect/window_corners.h"
#include "lumo/image.h"
#include "lumo/rgb.h"
#include "lumo/row_source.h"
#include "lumo/task_runner.h"
#include "lumo/pipeline/byte_buffer.h"

namespace Lumo {

// One band as a sink sees it. Its own rows are [first_row, end_row); the
// grey rows and the corners around them are there as far as the sink asked.
struct Band {
    long long index;  // 0 for the top band
    ImageRef image_size;
    int first_row, end_row;
    // Image rows [grey_top, grey_top + grey.size().y): at least the band's
    // own rows and corner_margin() rows either side, within the image.
    BasicImage<unsigned char> grey;
    int grey_top;
    // With PipelineSettings::colour, the band's own rows in colour (grey
    // samples replicated, 16-bit ones by their high byte); empty otherwise.
    BasicImage<Rgb<unsigned char>> colour;
    // In raster order, the corners of rows [first_row - m, end_row + m)
    // within the image for m = corner_margin(), and their scores when the
    // detector was asked for scores (empty otherwise).
    const std::vector<ImageRef>* corners;
    const std::vector<int>* scores;
    // The corners of the band's own rows are [own_begin, own_end).
    std::size_t own_begin, own_end;
};

// Where the bands go. prepare() runs on the worker threads, several bands at
// once; deliver() runs once per band, in band order, one at a time. Both get
// the band's output buffer, empty at first and kept from prepare to deliver.
// An exception from either stops the run and is thrown by the pipeline.
class BandSink {
public:
    virtual ~BandSink() = default;
    // Rows of corners beyond its own rows that preparing a band needs.
    virtual int corner_margin() const { return 0; }
    // Bytes of output a pixel makes, roughly, for sizing the bands.
    virtual std::size_t output_bytes_per_pixel() const { return 0; }
    virtual void prepare(const Band& band, ByteBuffer& out) = 0;
    virtual void deliver(const Band& band, ByteBuffer& out) = 0;
    // Before the first band, when the run has workers: the sink may hand
    // them work of deliver() and finish() (a writer's coding) until
    // finish() returns.
    virtual void use_workers(TaskRunner& workers) { (void)workers; }
    // After the last band, when every band was delivered.
    virtual void finish() {}
};

struct PipelineSettings {
    DetectorSettings detector;
    // Whether bands carry their rows in colour too.
    bool colour = false;
    // Threads for the image, the calling thread included; 0 for one per
    // processor (at most eight per processor are used). One thread runs
    // everything in turn on the calling thread.
    int threads = 0;
    // The bytes all band buffers may take together; 0 for the default.
    std::size_t memory = 0;
    // Rows per band; 0 to derive it from the memory and the image.
    int band_rows = 0;
};

// Reads every row of `source` and hands every band to `sink` (an image of
// no rows as one band of none). Throws the
// first error of the reader, the detection or the sink; no band after the
// failing one is delivered.
void run_band_pipeline(RowSource& source, BandSink& sink, const PipelineSettings& settings);

}  // namespace Lumo
