/*
 * Converts between corner vectors and numpy arrays. Outwards, corners are copied as a block into a
 * new (N, 2) array and scores into one of length N, paired in a tuple when scores are wanted.
 * Inwards, any Python object is first made an array, its kind and shape are checked, its values
 * are widened to long long, and each corner is tested against the image before it joins the
 * result. Bad input ends in a Python TypeError or ValueError.
 */
#include "python/src/corner_arrays.h"

#include <cstring>
#include <string>
#include <utility>

namespace py = pybind11;

namespace segcorner {

// corner_array copies the vector's memory as it stands and depends on this: with a 4-byte int, 3
// corners are 24 bytes, filling 3 rows of two.
static_assert(sizeof(Lumo::ImageRef) == 2 * sizeof(int), "an ImageRef is one (x, y) row of int32");

py::array_t<int> corner_array(const std::vector<Lumo::ImageRef>& corners) {
    py::array_t<int> result({static_cast<py::ssize_t>(corners.size()), py::ssize_t(2)});
    // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes. The
    // result then has shape (0, 2).
    if (!corners.empty()) std::memcpy(result.mutable_data(), corners.data(), corners.size() * sizeof(Lumo::ImageRef));
    return result;
}

py::array_t<int> score_array(const std::vector<int>& scores) {
    py::array_t<int> result(static_cast<py::ssize_t>(scores.size()));
    if (!scores.empty()) std::memcpy(result.mutable_data(), scores.data(), scores.size() * sizeof(int));
    return result;
}

py::object detection_result(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                             bool with_scores) {
    py::array_t<int> positions = corner_array(corners);
    if (!with_scores) return std::move(positions);
    return py::make_tuple(positions, score_array(scores));
}

std::vector<Lumo::ImageRef> corners_from_array(const py::object& argument, int width, int height, bool raster_order) {
    py::array corners;
    try {
        corners = py::array(argument);
    } catch (py::error_already_set& error) {
        // numpy's own failure (out of memory among them) stands; any other is
        // an argument it cannot make an array of.
        if (error.matches(PyExc_MemoryError)) throw;
        throw py::type_error("corners must be an integer array of shape (N, 2)");
    }
    std::vector<Lumo::ImageRef> list;
    // An empty list of any kind, such as [], holds no corners.
    if (corners.size() == 0 && (corners.ndim() == 1 || (corners.ndim() == 2 && corners.shape(1) == 2)))
        return list;
    // This must come before the conversion below, whose forcecast would quietly cut 3.7 down to 3.
    // Booleans have a kind of their own and are refused too.
    const char kind = corners.dtype().kind();
    if (kind != 'i' && kind != 'u')
        throw py::type_error("corners must be an integer array, got " + py::str(static_cast<py::handle>(corners.dtype())).cast<std::string>());
    if (corners.ndim() != 2 || corners.shape(1) != 2)
        throw py::value_error("corners must have shape (N, 2), one (x, y) row per corner");

    // Raises numpy's error (MemoryError among them) when it cannot make the copy.
    const py::array_t<long long, py::array::c_style | py::array::forcecast> values(corners);
    // The c_style flag makes the values contiguous row by row, so stepping by 2 is right even when
    // the argument was a slice or a transposed array.
    const long long* xy = values.data();
    list.reserve(static_cast<std::size_t>(values.shape(0)));
    for (py::ssize_t i = 0; i < values.shape(0); ++i, xy += 2) {
        // The limits are tested in 64 bits, before narrowing to int, so a huge value cannot wrap
        // into range. A width of 10 admits x from 3 to 6; a width below 7 admits none.
        const long long x = xy[0], y = xy[1];
        // Unsigned values beyond 2^63 arrive negative, and fail here too.
        if (x < 3 || y < 3 || x > width - 4LL || y > height - 4LL)
            throw py::value_error("corner " + std::to_string(i) + " at (" + std::to_string(x) + ", " +
                                  std::to_string(y) + ") is not at least 3 pixels inside the " +
                                  std::to_string(width) + " x " + std::to_string(height) + " image");
        const Lumo::ImageRef corner(static_cast<int>(x), static_cast<int>(y));
        // Comparing with the previous corner alone is enough to order the whole list. After (9,
        // 3), (5, 4) passes because its row is lower in the image; a second (5, 4) fails as a
        // repeat.
        if (raster_order && !list.empty()) {
            const Lumo::ImageRef& before = list.back();
            if (corner.y < before.y || (corner.y == before.y && corner.x <= before.x))
                throw py::value_error("corners must be in raster order (by y, then x) without repeats; corner " +
                                      std::to_string(i) + " is not");
        }
        list.push_back(corner);
    }
    return list;
}

}  // namespace segcorner
