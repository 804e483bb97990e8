/*
 * Band after band, deliver offers the band's own corners to one of two selectors and, when the
 * output shows the picture, appends the band's rows to a spill file. finish collects the
 * survivors, and replay then drives the wrapped sink from them, reading the rows back in the order
 * they were appended. Until finish, the wrapped sink is handed no corners or rows.
 */
#include "progs/selecting_sink.h"

#include <algorithm>

#include "progs/corner_replay.h"

using namespace Lumo;

SelectingSink::SelectingSink(std::unique_ptr<BandSink> output_sink, const Selection& selection, bool shows_picture,
                             bool in_colour)
    : output(std::move(output_sink)), picture(shows_picture), colour(in_colour) {
    // A negative max_corners counts as 0. With a grid, 0 then becomes one corner per cell; without
    // one, the selector is built with 0.
    const std::size_t count = static_cast<std::size_t>(std::max<long long>(selection.max_corners, 0));
    if (selection.grid > 0)
        per_cell.reset(new StrongestPerCell(selection.grid, count > 0 ? count : 1));
    else
        strongest.reset(new StrongestCorners(count));
    if (picture) rows.reset(new SpillFile);
}

void SelectingSink::prepare(const Band&, ByteBuffer&) {}

void SelectingSink::deliver(const Band& band, ByteBuffer&) {
    image_size = band.image_size;
    for (std::size_t i = band.own_begin; i < band.own_end; ++i) {
        if (per_cell)
            per_cell->add((*band.corners)[i], (*band.scores)[i]);
        else
            strongest->add((*band.corners)[i], (*band.scores)[i]);
    }
    // Without a grid nothing can be collected before finish, since a later band may still bring a
    // stronger corner.
    if (per_cell) per_cell->take_completed(kept, kept_scores);
    if (!picture) return;
    const std::size_t row_bytes = static_cast<std::size_t>(band.image_size.x) * (colour ? 3 : 1);
    // Colour rows are counted from first_row but grey rows from grey_top: with first_row 64 and
    // grey_top 61, row 64 is colour[0] and grey[3].
    for (int y = band.first_row; y < band.end_row; ++y) {
        const void* row = colour ? static_cast<const void*>(band.colour[y - band.first_row])
                                 : static_cast<const void*>(band.grey[y - band.grey_top]);
        rows->append(static_cast<const char*>(row), row_bytes);
    }
}

void SelectingSink::finish() {
    if (per_cell) {
        per_cell->finish();
        per_cell->take_completed(kept, kept_scores);
    } else {
        strongest->take(kept, kept_scores);
    }
    replay();
}

// The output, fed bands of the kept corners and of the picture's rows.
void SelectingSink::replay() {
    const std::size_t row_bytes = static_cast<std::size_t>(image_size.x) * (colour ? 3 : 1);
    std::vector<unsigned char> block;
    PictureRows picture;
    if (this->picture) {
        rows->start_reading();
        // The row number is ignored because the file is read sequentially, so rows must be
        // requested from the top, in order and without repeats. The returned pointer is into
        // block, which the next request overwrites.
        picture = [&](int, int count) {
            block.resize(row_bytes * static_cast<std::size_t>(count));
            rows->read(reinterpret_cast<char*>(block.data()), block.size());
            return block.data();
        };
    }
    replay_corners(*output, image_size, kept, kept_scores, picture, colour);
}
