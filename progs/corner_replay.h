// Corners already found, fed to an output sink as the band pipeline feeds
// it: bands of rows in order, each with its own corners and those of the
// sink's corner margin either side, and the picture's rows where the output
// shows them. The selection of the strongest corners ends this way, and so
// do the tests' writers of a whole image's outputs.
#pragma once

#include <functional>
#include <vector>

#include "lumo/image_ref.h"
#include "lumo/pipeline/band_pipeline.h"

// The picture's rows [first, first + count), packed (1 byte a pixel, or 3
// in colour), valid until the next call; null for an output that does not
// show the picture. Rows are asked for in order.
using PictureRows = std::function<const unsigned char*(int first, int count)>;

// In bands of a few MB of picture: `corners` in raster order, scores[i] with
// corners[i] (or no scores at all). Ends with the sink's finish().
void replay_corners(Lumo::BandSink& sink, Lumo::ImageRef size, const std::vector<Lumo::ImageRef>& corners,
                    const std::vector<int>& scores, const PictureRows& picture, bool colour);

// The same as one band of the whole image (of one row at least for an
// output without a picture), whose own corners are all of `corners`, in the
// order given.
void replay_corners_whole(Lumo::BandSink& sink, Lumo::ImageRef size, const std::vector<Lumo::ImageRef>& corners,
                          const std::vector<int>& scores, const PictureRows& picture, bool colour);
