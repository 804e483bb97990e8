// Corner lists between numpy and the library: (N, 2) int32 arrays of (x, y)
// rows and (N,) int32 score arrays out; any integer (N, 2) array in.
#pragma once

#include <pybind11/numpy.h>

#include <vector>

#include "lumo/image_ref.h"

namespace segcorner {

pybind11::array_t<int> corner_array(const std::vector<Lumo::ImageRef>& corners);
pybind11::array_t<int> score_array(const std::vector<int>& scores);

// What a detection returns: the corner array, or with `with_scores` the
// tuple of it and the score array.
pybind11::object detection_result(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                                  bool with_scores);

// The corners of `corners` (an array or anything numpy makes one of, such
// as a list of pairs) for an image of width x height pixels. Raises
// TypeError for anything but integers, ValueError for another shape, a corner
// closer than 3 pixels to an edge, or (with `raster_order`) a list that is
// not strictly in raster order, as suppression needs.
std::vector<Lumo::ImageRef> corners_from_array(const pybind11::object& corners, int width, int height,
                                               bool raster_order);

}  // namespace segcorner
