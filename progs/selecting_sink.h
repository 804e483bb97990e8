// -k and --grid: only the strongest corners of the image, or of each cell of
// a grid, reach the output. They are chosen as the bands pass, in memory
// bounded by what is kept; the output is made once they are known, from the
// kept corners and, for the outputs that show the picture, from its rows,
// which wait in a temporary file meanwhile.
#pragma once

#include <memory>
#include <vector>

#include "lumo/detect/corner_selection.h"
#include "lumo/pipeline/band_pipeline.h"
#include "progs/spill_file.h"

struct Selection {
    long long max_corners = 0;  // of the image, or of each cell; 0: one per cell
    int grid = 0;               // cell size; 0: no grid
};

class SelectingSink : public Lumo::BandSink {
public:
    // `picture`: whether `output` shows the picture; `colour`: in colour.
    SelectingSink(std::unique_ptr<Lumo::BandSink> output, const Selection& selection, bool picture, bool colour);

    void prepare(const Lumo::Band& band, Lumo::ByteBuffer& out) override;
    void deliver(const Lumo::Band& band, Lumo::ByteBuffer& out) override;
    void use_workers(Lumo::TaskRunner& workers) override { output->use_workers(workers); }
    void finish() override;

private:
    void replay();

    std::unique_ptr<Lumo::BandSink> output;
    const bool picture, colour;
    std::unique_ptr<Lumo::StrongestCorners> strongest;
    std::unique_ptr<Lumo::StrongestPerCell> per_cell;
    std::vector<Lumo::ImageRef> kept;
    std::vector<int> kept_scores;
    Lumo::ImageRef image_size;
    std::unique_ptr<SpillFile> rows;  // the picture's rows, packed, when it is shown
};
