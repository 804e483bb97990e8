/*
 * Checks a numpy array once and turns it into grey pixels for the detectors. The constructor does
 * the part that needs Python: it tests dtype and shape and copies out the data pointer, sizes and
 * byte strides. grey() then works from those fields alone, viewing the array's own bytes where the
 * layout allows and otherwise filling a buffer through convert(). The result is kept for later
 * calls, so the array must outlive the object.
 */
#include "python/src/image_argument.h"

#include <climits>
#include <cstring>
#include <string>

#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"

namespace py = pybind11;

namespace segcorner {

// Testing kind and item size refuses bool and int8, whose items are also one byte but whose kinds
// are 'b' and 'i'.
void check_uint8(const char* name, const py::array& array) {
    const py::dtype type = array.dtype();
    if (type.kind() != 'u' || type.itemsize() != 1)
        throw py::type_error(std::string(name) + " must be a uint8 array, got " +
                             py::str(static_cast<py::handle>(type)).cast<std::string>());
}

std::string shape_text(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(array.shape(i));
    }
    // One dimension needs Python's trailing comma; no dimensions give "()".
    return text + (array.ndim() == 1 ? ",)" : ")");
}

ImageArgument::ImageArgument(const py::array& image) {
    check_uint8("image", image);
    const bool grey = image.ndim() == 2;
    const bool colour = image.ndim() == 3 && (image.shape(2) == 3 || image.shape(2) == 4);
    if (!grey && !colour)
        throw py::value_error("image must have shape (height, width) or (height, width, 3 or 4), got " +
                              shape_text(image));
    // Kept wide until the size test has passed. Dividing there avoids an overflowing product: at
    // width 65536 at most 2147483647 / 65536 = 32767 rows are accepted.
    const py::ssize_t height = image.shape(0), width = image.shape(1);
    // The library's images count their pixels in an int.
    if (width > INT_MAX || height > INT_MAX || (width > 0 && height > INT_MAX / width))
        throw py::value_error("image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels is too large: at most 2^31 - 1 pixels");
    data_ = static_cast<const unsigned char*>(image.data());
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    channels_ = grey ? 1 : static_cast<int>(image.shape(2));
    // Strides are in bytes and may be negative, as in a flipped array, whose first row lies last
    // in memory.
    row_step_ = static_cast<long>(image.strides(0));
    pixel_step_ = static_cast<long>(image.strides(1));
    channel_step_ = colour ? static_cast<long>(image.strides(2)) : 1;
}

bool ImageArgument::usable_in_place() const {
    if (channels_ != 1) return false;
    // A single row's or column's step is never taken.
    const long pixel_step = width_ > 1 ? pixel_step_ : 1;
    // A 100-wide slice of a 640-wide image has pixel step 1 and row step 640 and is used in place;
    // flipped, its step of -640 fails the width test and it is copied.
    const long row_step = height_ > 1 ? row_step_ : width_;
    // The rows at their full stride must also fit the library's int count.
    return pixel_step == 1 && row_step >= width_ && row_step <= INT_MAX / (height_ > 0 ? height_ : 1);
}

const Lumo::BasicImage<unsigned char>& ImageArgument::grey() {
    if (done_) return view_;
    done_ = true;
    const Lumo::ImageRef size(width_, height_);
    if (usable_in_place()) {
        view_ = Lumo::BasicImage<unsigned char>(const_cast<unsigned char*>(data_), size, height_ > 1 ? row_step_ : width_);
    } else {
        convert();
        // view_ points into converted_, which must not be resized from here on.
        view_ = Lumo::BasicImage<unsigned char>(converted_.data(), size);
    }
    return view_;
}

void ImageArgument::convert() {
    converted_.resize(static_cast<std::size_t>(width_) * height_);
    // Rows of packed pixels convert where they lie; others are gathered into
    // one packed row first.
    const bool packed = channel_step_ == 1 && pixel_step_ == channels_;
    // One scratch row serves every row, and stays empty for packed input: RGB at steps 3 and 1, or
    // grey at pixel step 1, since its channel step was set to 1.
    std::vector<unsigned char> row(packed ? 0 : static_cast<std::size_t>(width_) * channels_);
    for (int y = 0; y < height_; ++y) {
        const unsigned char* source = data_ + y * row_step_;
        unsigned char* grey = &converted_[static_cast<std::size_t>(y) * width_];
        if (!packed) {
            for (int x = 0; x < width_; ++x)
                for (int c = 0; c < channels_; ++c)
                    row[static_cast<std::size_t>(x) * channels_ + c] = source[x * pixel_step_ + c * channel_step_];
            source = row.data();
        }
        const unsigned long count = static_cast<unsigned long>(width_);
        if (channels_ == 1)
            std::memcpy(grey, source, count);
        else if (channels_ == 3)
            Lumo::Pixel::Internal::rgb_row_to_grey(reinterpret_cast<const Lumo::Rgb<unsigned char>*>(source), grey,
                                                   count);
        else
            Lumo::Pixel::Internal::rgba_row_to_grey(reinterpret_cast<const Lumo::Rgba<unsigned char>*>(source),
                                                    grey, count);
    }
}

}  // namespace segcorner
