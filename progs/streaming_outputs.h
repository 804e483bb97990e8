// The tool's outputs written band by band through the band pipeline: the
// corner list and the score tables (list with scores, CSV, JSON) as rows
// complete; the marked PNM, PNG, JPEG and TIFF through their row writers as
// bands complete; the marked EPS and the SVG overlay with their picture as
// bands complete and the corners after it. Each is byte for byte what the
// whole-image path writes, for any number of threads.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "progs/output_form.h"

struct StreamingRequest {
    int n = 9;
    int threshold = 20;
    bool suppression = false;
    OutputForm form = OutputForm::MarkedImage;
    // The list with a score column.
    bool scores = false;
    // Chooses the form of the marked image, as for the whole-image path.
    std::string output_name;
    // Threads for the image; 0 for one per processor.
    int threads = 0;
    // Rows per band; 0 to choose them from the image and the memory bound.
    int band_rows = 0;
    // The input file's name, when it has one: a raw 8-bit PGM in a regular
    // file is then read in place through a memory map rather than from the
    // stream.
    std::string input_name;
};

// Whether the request's output can be written band by band: every form but
// a marked image in a format without a row writer (BMP, WebP).
bool output_streams(const StreamingRequest& request);

// Reads the image from `in` (or from the mapped input file), detects its corners and writes the output to
// `out` band by band. Returns false, having read nothing, when the output
// does not stream. Errors are thrown as the whole-image path throws them;
// bands written before a failure stay written.
bool run_streaming(const StreamingRequest& request, std::istream& in, std::ostream& out);
