/*
 * Wraps the library's row detector as a Python class that takes an image in chunks of rows. push()
 * checks the array under the GIL, releases it, locks the mutex, feeds the rows and takes the
 * corners decided so far; finish() ends the image and takes the rest. The mutex guards the
 * detector and the finished flag, since several Python threads may use one object while the GIL is
 * free. Result arrays are built after the mutex is released and the GIL is back.
 */
#include "python/src/row_detector_class.h"

#include <pybind11/numpy.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "lumo/detect/row_detector.h"
#include "lumo/exceptions.h"
#include "python/src/corner_arrays.h"
#include "python/src/detector_arguments.h"
#include "python/src/image_argument.h"

namespace py = pybind11;

namespace segcorner {

namespace {

// Zero is accepted. The range is tested before narrowing, so a width of 2^32 + 5 is refused
// instead of becoming 5.
int checked_width(long long width) {
    if (width < 0 || width > INT_MAX)
        throw py::value_error("width must be between 0 and " + std::to_string(INT_MAX) + ", got " +
                              std::to_string(width));
    return static_cast<int>(width);
}

// Applies the same checks as detect(), so both refuse the same values with the same messages.
Lumo::DetectorSettings settings_of(int n, long long threshold, bool nonmax, bool scores) {
    check_arc_length(n);
    return Lumo::DetectorSettings{n, checked_threshold(threshold), nonmax, scores};
}

// One object serves one image: nothing resets the detector or the finished flag, so the next image
// needs a new object.
class PythonRowDetector {
public:
    // The try covers the initialiser list, where the detector is built; a try inside the body
    // could not catch what its constructor throws. The ValueErrors of the argument checks are of
    // another type and pass through unchanged.
    PythonRowDetector(long long width, int n, long long threshold, bool nonmax, bool scores) try
        : detector(checked_width(width), settings_of(n, threshold, nonmax, scores)), with_scores(scores) {
    } catch (const Lumo::Exceptions::All& error) {
        throw py::value_error(error.message);
    }

    py::object push(const py::array& rows) {
        check_rows(rows);
        const auto* first = static_cast<const unsigned char*>(rows.data());
        // Shape and strides are read now, while the GIL is held; the loops below use only these
        // numbers and the raw pointer.
        const py::ssize_t count = rows.shape(0), row_step = rows.strides(0), pixel_step = rows.strides(1);
        const std::size_t width = static_cast<std::size_t>(detector.width());
        std::vector<Lumo::ImageRef> corners;
        std::vector<int> scores;
        {
            // The GIL goes first and the lock after it, so that no thread
            // waits for the GIL while it holds the lock.
            py::gil_scoped_release unlocked;
            // Declared after `unlocked`, so it is destroyed first: the mutex is free before this
            // thread waits for the GIL, also when an exception leaves the block.
            const std::lock_guard<std::mutex> lock(mutex);
            if (finished) throw py::value_error("rows pushed after finish(): the image has ended");
            try {
                // A single row's or column's step is never taken.
                const bool adjacent_pixels = pixel_step == 1 || width <= 1;
                // At width 640, a row step of 640 goes over in one call, while a slice with step
                // 1024 or a flipped array with step -640 goes row by row. At width 0 there are no
                // pixels to read, so the steps do not matter.
                if (width == 0 || (adjacent_pixels && (count <= 1 || row_step == static_cast<py::ssize_t>(width)))) {
                    detector.push_rows(first, static_cast<std::size_t>(count));
                } else if (adjacent_pixels) {
                    for (py::ssize_t y = 0; y < count; ++y) detector.push_rows(first + y * row_step, 1);
                } else {
                    // Rows whose pixels are not adjacent are gathered one at a time.
                    std::vector<unsigned char> row(width);
                    // `row` is overwritten on each turn, which relies on push_rows() keeping no
                    // pointer to it.
                    for (py::ssize_t y = 0; y < count; ++y) {
                        const unsigned char* source = first + y * row_step;
                        for (std::size_t x = 0; x < width; ++x)
                            row[x] = source[static_cast<py::ssize_t>(x) * pixel_step];
                        detector.push_rows(row.data(), 1);
                    }
                }
            } catch (const Lumo::Exceptions::All& error) {
                throw py::value_error(error.message);
            }
            // Taken under the same lock as the push, so that no other thread's push or finish
            // comes in between.
            detector.take(corners, scores);
        }
        return detection_result(corners, scores, with_scores);
    }

    py::object finish() {
        std::vector<Lumo::ImageRef> corners;
        std::vector<int> scores;
        {
            py::gil_scoped_release unlocked;
            const std::lock_guard<std::mutex> lock(mutex);
            // Set before the detector ends its image, so that later pushes are refused even if
            // finish() throws.
            finished = true;
            detector.finish();
            detector.take(corners, scores);
        }
        return detection_result(corners, scores, with_scores);
    }

    int width() const { return detector.width(); }

    // Waits for the mutex with the GIL held, which works only because push() and finish() give up
    // the mutex before they ask for the GIL again.
    long long rows_pushed() {
        const std::lock_guard<std::mutex> lock(mutex);
        return detector.rows_pushed();
    }

    long long rows_decided() {
        const std::lock_guard<std::mutex> lock(mutex);
        return detector.rows_decided();
    }

private:
    // Runs before the mutex is taken, so it relies on the detector's width staying fixed. Zero
    // rows pass; a one-dimensional row does not, and must be given as (1, width).
    void check_rows(const py::array& rows) const {
        check_uint8("rows", rows);
        if (rows.ndim() != 2 || rows.shape(1) != detector.width())
            throw py::value_error("rows must have shape (k, " + std::to_string(detector.width()) + "), got " +
                                  shape_text(rows));
    }

    // Taken for every use of the detector, which runs without the GIL.
    std::mutex mutex;
    Lumo::RowDetector detector;
    // Fixed for the object's life, so that each push() and finish() returns the same kind of
    // result; it can therefore be read without the mutex.
    const bool with_scores;
    bool finished = false;
};

// Corners come back later than their rows: with a ring of radius 3, a centre in row 10 needs row
// 13, and suppression compares it with corners in row 11, which need row 14.
const char* const class_doc = R"(Finds the corners of an image fed in rows, top first.

For an image too large to hold: push its rows in chunks of any size, and
each push returns the corners of the rows that are decided so far; finish()
returns the rest. Only a window of rows is held (about a megabyte, and at
least a couple of dozen rows). Together the results are exactly what
detect(image, n, threshold, nonmax, scores) gives for the whole image.)";

const char* const init_doc = R"(Starts an image of rows `width` pixels wide.

n, threshold, nonmax, scores: as for detect(). Raises ValueError for a value
out of range.)";

const char* const push_doc = R"(Appends rows to the image.

rows: a (k, width) uint8 array of the next k grey rows (k may be 0), in any
    layout; the rows are copied, so the array may change once push returns.
Returns the corners that are now decided, in raster order and in the whole
image's coordinates: an (N, 2) int32 array of (x, y), or with scores=True the
tuple of it and an (N,) int32 array of the scores. Raises TypeError for
another dtype, ValueError for another shape, after finish(), and once the
image would pass 2^31 - 1 rows.)";

const char* const finish_doc = R"(Ends the image and returns the corners of its last rows.

Returns what push returns; nothing more can be pushed after it. A second
call returns no corners.)";

}  // namespace

// The types in py::init must fit the constructor: width and threshold stay long long so that
// values beyond int reach its range checks. The defaults repeat those of detect() and must change
// with them for both to give the same corners.
void add_row_detector(py::module_& module) {
    py::class_<PythonRowDetector>(module, "RowDetector", class_doc)
        .def(py::init<long long, int, long long, bool, bool>(), init_doc, py::arg("width"), py::arg("n") = 9,
             py::arg("threshold") = 20, py::arg("nonmax") = false, py::arg("scores") = false)
        .def("push", &PythonRowDetector::push, push_doc, py::arg("rows"))
        .def("finish", &PythonRowDetector::finish, finish_doc)
        .def_property_readonly("width", &PythonRowDetector::width, "The width of the rows.")
        .def_property_readonly("rows_pushed", &PythonRowDetector::rows_pushed, "Rows pushed so far.")
        .def_property_readonly("rows_decided", &PythonRowDetector::rows_decided,
                               "Rows whose corners have been returned: every row above this one.");
}

}  // namespace segcorner
