#include "python/src/image_reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"

namespace py = pybind11;

namespace segcorner {

namespace {

// The library records its image buffers in one unguarded registry, and its
// TIFF reader keeps libtiff's last error in one global buffer: every read
// and every release of a decoded image takes this lock. Whoever holds it never
// waits for the GIL, so the two cannot deadlock.
std::mutex library_images;

using GreyImage = Lumo::Image<unsigned char>;

struct FreeUnderLock {
    void operator()(GreyImage* image) const {
        std::lock_guard<std::mutex> lock(library_images);
        delete image;
    }
};
using DecodedImage = std::unique_ptr<GreyImage, FreeUnderLock>;

// Decodes without the GIL, under the lock (so an image the reader gives up
// on is freed under it too).
DecodedImage decode(std::istream& in) {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(library_images);
    std::unique_ptr<GreyImage> image(new GreyImage);
    Lumo::img_load(*image, in);
    return DecodedImage(image.release());
}

// Hands the decoded image to numpy without a copy; the capsule frees it.
py::array_t<unsigned char> as_array(DecodedImage image) {
    const Lumo::ImageRef size = image->size();
    unsigned char* pixels = image->data();
    py::capsule owner(image.get(), [](void* p) { FreeUnderLock()(static_cast<GreyImage*>(p)); });
    image.release();
    return py::array_t<unsigned char>({static_cast<py::ssize_t>(size.y), static_cast<py::ssize_t>(size.x)},
                                      {static_cast<py::ssize_t>(size.x), py::ssize_t(1)}, pixels, owner);
}

[[noreturn]] void raise_os_error(int error_number, const std::string& path) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(error_number, std::string(std::strerror(error_number)), path).ptr());
    throw py::error_already_set();
}

}  // namespace

py::array_t<unsigned char> read_image(const py::object& source) {
    std::unique_ptr<std::istream> in;
    if (PyObject_CheckBuffer(source.ptr()) && !py::isinstance<py::str>(source)) {
        // A copy, so that the bytes cannot change while the reader runs.
        Py_buffer content;
        if (PyObject_GetBuffer(source.ptr(), &content, PyBUF_SIMPLE) != 0) throw py::error_already_set();
        std::string bytes;
        try {
            bytes.assign(static_cast<const char*>(content.buf), static_cast<std::size_t>(content.len));
        } catch (...) {
            PyBuffer_Release(&content);
            throw;
        }
        PyBuffer_Release(&content);
        in.reset(new std::istringstream(std::move(bytes)));
    } else if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        const py::object path_object = py::module_::import("os").attr("fspath")(source);
        if (!py::isinstance<py::str>(path_object))
            throw py::type_error("a path must be text: bytes are taken as the content of a file");
        const std::string path = path_object.cast<std::string>();
        std::unique_ptr<std::ifstream> file(new std::ifstream(path, std::ios::in | std::ios::binary));
        if (!file->is_open()) raise_os_error(errno, path);
        // A directory opens, but every read of it fails: say what it is.
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) raise_os_error(EISDIR, path);
        in = std::move(file);
    } else {
        throw py::type_error("imread takes a path (str or os.PathLike) or the bytes of a file, got " +
                             std::string(py::str(py::type::of(source).attr("__name__"))));
    }

    try {
        return as_array(decode(*in));
    } catch (const Lumo::Exceptions::All& error) {
        throw py::value_error(error.message);
    }
}

}  // namespace segcorner
