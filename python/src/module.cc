// The Python module segcorner._segcorner: the library's segment test,
// scores, suppression, selection and readers on numpy arrays. Arguments are
// checked with the GIL held; the work runs without it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <climits>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/io/image_formats.h"
#include "lumo/pipeline/image_corners.h"
#include "python/src/corner_arrays.h"
#include "python/src/detector_arguments.h"
#include "python/src/image_argument.h"
#include "python/src/image_reading.h"
#include "python/src/row_detector_class.h"

namespace py = pybind11;
using Lumo::ImageRef;

namespace {

// An absent value passes. The test runs on the long long, so the caller can narrow the value
// afterwards without wrapping it.
void check_positive(const char* name, const std::optional<long long>& value, long long largest) {
    if (value && (*value < 1 || *value > largest))
        throw py::value_error(std::string(name) + " must be between 1 and " + std::to_string(largest) + ", got " +
                              std::to_string(*value));
}

// The arguments are checked first, with the GIL held; search and selection run without it, and the
// arrays are built once it is back. The long long parameters let a value beyond int reach the
// range checks and their ValueError, where pybind11 would answer an int parameter with TypeError.
py::object detect(const py::array& image, int n, long long threshold_argument, bool nonmax, bool with_scores,
                  std::optional<long long> max_corners, std::optional<long long> grid, long long threads) {
    // Holds only a pointer into the array, which the `image` reference keeps alive for the whole
    // call, the unlocked part included.
    segcorner::ImageArgument argument(image);
    segcorner::check_arc_length(n);
    const int threshold = segcorner::checked_threshold(threshold_argument);
    // No long long exceeds this limit, so only values below 1 are refused; -1 would otherwise
    // become a huge std::size_t in the selection.
    check_positive("max_corners", max_corners, LLONG_MAX);
    check_positive("grid", grid, INT_MAX);
    // Zero is a valid count here, so check_positive, which starts at 1, does not fit.
    if (threads < 0 || threads > INT_MAX)
        throw py::value_error("threads must be between 0 and " + std::to_string(INT_MAX) + ", got " +
                              std::to_string(threads));
    const bool selecting = max_corners || grid;

    std::vector<ImageRef> corners;
    std::vector<int> scores;
    {
        // Covers argument.grey() too, so a colour conversion also runs unlocked. The GIL comes
        // back at the closing brace, before the result arrays are made.
        py::gil_scoped_release unlocked;
        // Selection ranks by score, so scores are asked for even when the caller wants none: with
        // max_corners = 5 and scores=False the last setting is still true, and detection_result
        // leaves the scores out.
        const Lumo::DetectorSettings settings{n, threshold, nonmax, with_scores || selecting};
        // 0: every processor the process may use.
        Lumo::find_image_corners(argument.grey(), settings, static_cast<int>(threads), corners, scores);
        // A grid without max_corners keeps the strongest corner of each cell.
        if (grid)
            Lumo::select_strongest_per_cell(corners, scores, static_cast<int>(*grid),
                                            static_cast<std::size_t>(max_corners.value_or(1)));
        else if (max_corners)
            Lumo::select_strongest(corners, scores, static_cast<std::size_t>(*max_corners));
    }
    return segcorner::detection_result(corners, scores, with_scores);
}

py::array_t<int> score(const py::array& image, const py::object& corners_argument, long long threshold_argument) {
    segcorner::ImageArgument argument(image);
    const int threshold = segcorner::checked_threshold(threshold_argument);
    // The size check keeps each centre's ring of radius 3 inside the image: for width 100, x may
    // run from 3 to 96. Scoring takes the corners in any order, hence false.
    const std::vector<ImageRef> corners =
        segcorner::corners_from_array(corners_argument, argument.width(), argument.height(), false);
    std::vector<int> scores;
    {
        py::gil_scoped_release unlocked;
        Lumo::corner_scores(argument.grey(), corners, threshold, scores);
    }
    return segcorner::score_array(scores);
}

py::array_t<int> nonmax(const py::array& image, const py::object& corners_argument, long long threshold_argument) {
    segcorner::ImageArgument argument(image);
    const int threshold = segcorner::checked_threshold(threshold_argument);
    // Suppression needs strict raster order, hence true: (5, 4) after (9, 4) raises ValueError,
    // and so does a repeated corner.
    const std::vector<ImageRef> corners =
        segcorner::corners_from_array(corners_argument, argument.width(), argument.height(), true);
    std::vector<ImageRef> kept;
    {
        py::gil_scoped_release unlocked;
        Lumo::fast_nonmax_t<ImageRef, Lumo::collect_pos>(argument.grey(), corners, threshold, kept);
    }
    return segcorner::corner_array(kept);
}

// The GIL is not released here, because read_image needs it to inspect the source and lets go of
// it only while decoding.
py::tuple imread(const py::object& source, bool grey) {
    return segcorner::read_image(source, grey);
}

// Both comparisons are strict: with c = 100 and t = 20 a ring pixel of 121 is brighter and 120 is
// not, while 79 is darker and 80 is not.
const char* const module_doc = R"(Corners of 8-bit images with the FAST segment test.

A pixel with value c is a corner for arc length n and threshold t when n
contiguous pixels of the 16-pixel circle of radius 3 around it are all
brighter than c + t, or all darker than c - t. The detector gives exactly
the literal test. Pixels closer than 3 to an edge are never corners.
Corners are (x, y) rows, x the column and y the row, in raster order: by
row from the top, left to right within a row.

Images are numpy uint8 arrays: (height, width) grey, or (height, width, 3)
RGB and (height, width, 4) RGBA, which are reduced to grey first by the same
rule as the readers use. The functions release the GIL while they work.)";

// The range of n told here is enforced in check_arc_length, and the defaults are set in the module
// definition below; change them together.
const char* const detect_doc = R"(Finds the corners of an image.

image: a uint8 array, (height, width) grey, or (height, width, 3 or 4)
    RGB or RGBA. A grey array whose rows are runs of bytes (C-contiguous,
    or a slice of a larger image) is read in place; others are copied.
n: the arc length, 7 to 12.
threshold: how much brighter or darker than the centre the arc's pixels
    must be (strictly). Negative thresholds are allowed.
nonmax: keep only the corners that no corner at one of the eight
    neighbouring pixels outscores.
scores: also return every corner's score: the larger of the sums of how far
    the ring pixels lie beyond c + threshold and beyond c - threshold.
max_corners: keep the max_corners highest-scoring corners (ties go to the
    corner earlier in raster order), after suppression.
grid: keep the strongest corners of each grid x grid cell, cells starting at
    (0, 0): max_corners of them per cell, or one without max_corners.
threads: how many threads share the image (0: every processor the
    process may use); the corners are the same for every count.

Returns an (N, 2) int32 array of (x, y) in raster order; with scores=True, a
tuple of it and an (N,) int32 array of the scores.
Raises TypeError for an array of another dtype, ValueError for another
shape or a value out of range.)";

const char* const score_doc = R"(Scores corners of an image.

corners: an (N, 2) integer array of (x, y), each at least 3 pixels from
    every edge, in any order.
Returns an (N,) int32 array: each corner's score at the threshold, as
detect(..., scores=True) gives it.)";

const char* const nonmax_doc = R"(Keeps the corners that no neighbouring corner outscores.

corners: an (N, 2) integer array of (x, y) in raster order without repeats
    (as detect returns them), each at least 3 pixels from every edge.
Returns the surviving rows, as detect(..., nonmax=True) would.)";

const char* const imread_doc = R"(Reads an image: segcorner.imread without its checks.

Returns the tuple of the array and the list of the decoder's warnings.)";

}  // namespace

// The name must match the extension's file name, because Python looks there for the
// PyInit__segcorner function that this macro defines.
PYBIND11_MODULE(_segcorner, module) {
    module.doc() = module_doc;
    module.attr("__version__") = SEGCORNER_VERSION;
    // None becomes an empty std::optional through pybind11/stl.h, which is how detect tells an
    // omitted limit from a given one.
    module.def("detect", &detect, detect_doc, py::arg("image"), py::arg("n") = 9, py::arg("threshold") = 20,
               py::arg("nonmax") = false, py::arg("scores") = false, py::arg("max_corners") = py::none(),
               py::arg("grid") = py::none(), py::arg("threads") = 1);
    // Unlike in detect, threshold has no default here or in nonmax; to get detect's own scores,
    // pass the value detect was given.
    module.def("score", &score, score_doc, py::arg("image"), py::arg("corners"), py::arg("threshold"));
    module.def("nonmax", &nonmax, nonmax_doc, py::arg("image"), py::arg("corners"), py::arg("threshold"));
    module.def("imread", &imread, imread_doc, py::arg("path_or_bytes"), py::arg("grey") = true);
    // The formats come from the library's format table.
    module.attr("_readable_formats") = Lumo::readable_format_names();
    segcorner::add_row_detector(module);
    // For the tests: where the pixels the detector reads start, and their
    // row stride; equal to the array's own address for an array read in place.
    module.def("_grey_pixels", [](const py::array& image) {
        // A converted copy dies with `argument` when the lambda returns, so the address is then a
        // number to compare, not one to read from.
        segcorner::ImageArgument argument(image);
        const Lumo::BasicImage<unsigned char>& view = argument.grey();
        return py::make_tuple(reinterpret_cast<std::uintptr_t>(view.data()), view.row_stride());
    });
}
