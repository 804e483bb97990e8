// The `image` argument of the module's functions: a numpy uint8 array,
// grey (height, width) or colour (height, width, 3 or 4), checked while the
// GIL is held and turned into grey pixels without it.
#pragma once

#include <pybind11/numpy.h>

#include <string>
#include <vector>

#include "lumo/image.h"

namespace segcorner {

// Raises TypeError "<name> must be a uint8 array, got <dtype>" for another dtype.
void check_uint8(const char* name, const pybind11::array& array);

// The array's shape as Python writes the tuple: "(400,)", "(9, 9, 2)".
std::string shape_text(const pybind11::array& array);

class ImageArgument {
public:
    // Raises TypeError for another dtype and ValueError for another shape or
    // an image of more than 2^31 - 1 pixels. The caller keeps `image` alive.
    explicit ImageArgument(const pybind11::array& image);

    // The grey pixels: a grey array in place where its rows are runs of
    // bytes (rows at the array's stride); otherwise a grey copy (colour by
    // the library's rule). Needs no GIL; the first call does the work.
    const Lumo::BasicImage<unsigned char>& grey();

    int width() const { return width_; }
    int height() const { return height_; }

private:
    const unsigned char* data_;
    int width_, height_, channels_;
    // Byte steps between rows, between pixels and between channels.
    long row_step_, pixel_step_, channel_step_;
    bool done_ = false;
    Lumo::BasicImage<unsigned char> view_;
    std::vector<unsigned char> converted_;

    bool usable_in_place() const;
    void convert();
};

}  // namespace segcorner
