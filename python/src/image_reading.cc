#include "python/src/image_reading.h"

#include <pybind11/stl.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/warnings.h"
#include "python/src/python_file_stream.h"

namespace py = pybind11;

namespace segcorner {

namespace {

// A decoded image, grey or colour, that numpy can own.
struct Decoded {
    Lumo::Image<unsigned char> grey;
    Lumo::Image<Lumo::Rgb<unsigned char>> colour;  // only for grey=False
};

// Decodes without the GIL: the library's readers and images are safe to
// use from several threads at once. The decoder's warnings go to `warnings`.
std::unique_ptr<Decoded> decode(std::istream& in, bool grey, std::vector<std::string>& warnings) {
    py::gil_scoped_release unlocked;
    const Lumo::WarningScope collecting([&warnings](const std::string& text) { warnings.push_back(text); });
    std::unique_ptr<Decoded> image(new Decoded);
    if (grey)
        Lumo::img_load(image->grey, in);
    else
        Lumo::img_load(image->grey, image->colour, in);
    return image;
}

// Hands the decoded image to numpy without a copy; the capsule frees it.
py::array_t<unsigned char> as_array(std::unique_ptr<Decoded> image, bool grey) {
    const Lumo::ImageRef size = image->grey.size();
    const py::ssize_t height = size.y, width = size.x;
    unsigned char* pixels =
        grey ? image->grey.data() : reinterpret_cast<unsigned char*>(image->colour.data());
    py::capsule owner(image.get(), [](void* p) { delete static_cast<Decoded*>(p); });
    image.release();
    if (grey) return py::array_t<unsigned char>({height, width}, {width, py::ssize_t(1)}, pixels, owner);
    return py::array_t<unsigned char>({height, width, py::ssize_t(3)}, {3 * width, py::ssize_t(3), py::ssize_t(1)},
                                      pixels, owner);
}

[[noreturn]] void raise_os_error(int error_number, const std::string& path) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(error_number, std::string(std::strerror(error_number)), path).ptr());
    throw py::error_already_set();
}

}  // namespace

py::tuple read_image(const py::object& source, bool grey) {
    std::unique_ptr<std::istream> in;
    PythonFileBuffer* file_buffer = nullptr;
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
    } else if (py::hasattr(source, "read")) {
        std::unique_ptr<PythonFileStream> file(new PythonFileStream(source));
        file_buffer = &file->buffer;
        in = std::move(file);
    } else {
        throw py::type_error(
            "imread takes a path (str or os.PathLike), the bytes of a file or a file object with read(), got " +
            std::string(py::str(py::type::of(source).attr("__name__"))));
    }

    std::vector<std::string> warnings;
    std::unique_ptr<Decoded> image;
    try {
        image = decode(*in, grey, warnings);
    } catch (const Lumo::Exceptions::All& error) {
        // A file object's own failure explains the reader's.
        if (file_buffer) file_buffer->raise_pending_error();
        throw py::value_error(error.message);
    }
    if (file_buffer) file_buffer->raise_pending_error();
    return py::make_tuple(as_array(std::move(image), grey), py::cast(warnings));
}

}  // namespace segcorner
