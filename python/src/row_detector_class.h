// segcorner.RowDetector: the library's row-fed detector for images too large
// to hold, fed numpy arrays of rows.
#pragma once

#include <pybind11/pybind11.h>

namespace segcorner {

void add_row_detector(pybind11::module_& module);

}  // namespace segcorner
