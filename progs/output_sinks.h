// The tool's outputs, written band by band through the band pipeline: the
// corner list and the score tables (list with scores, CSV, JSON) as rows
// complete; the marked image through its format's row writer as bands
// complete; the marked EPS and the SVG overlay with their picture as bands
// complete and the corners after it. A selection of the strongest corners
// (-k, --grid) sits between the detector and the output. Each output is the
// same for any number of threads.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "lumo/pipeline/band_pipeline.h"
#include "lumo/row_source.h"
#include "progs/mark_style.h"
#include "progs/output_form.h"

struct OutputRequest {
    int n = 9;
    int threshold = 20;
    bool suppression = false;
    OutputForm form = OutputForm::MarkedImage;
    // The list with a score column.
    bool scores = false;
    // Marks on the colour picture (marked image and SVG).
    bool colour = false;
    // The marks' colour and size (marked image, EPS and SVG).
    MarkStyle marks;
    long long max_corners = 0;  // the strongest corners (of each cell with a grid); 0: all
    int grid = 0;               // cell size of the grid; 0: none
    // Chooses the form of the marked image by its extension.
    std::string output_name;
    // Threads for the image; 0 for one per processor.
    int threads = 0;
    // Rows per band; 0 to choose them from the image and the memory bound.
    int band_rows = 0;
};

// Whether the request chooses the strongest corners (-k, --grid).
bool selects(const OutputRequest& request);
// Whether the output shows the picture, and so takes its rows in colour with -c.
bool shows_picture(const OutputRequest& request);

// The sink that writes the request's output to `out`, without a selection.
std::unique_ptr<Lumo::BandSink> output_sink(const OutputRequest& request, std::ostream& out);

// Reads the image from `source`, detects its corners and writes the output
// to `out` band by band. Throws the reader's, detector's and writer's
// errors; bands written before a failure stay written.
void write_output(const OutputRequest& request, Lumo::RowSource& source, std::ostream& out);
