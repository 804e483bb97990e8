/*
 * Feeds a std::istream from a Python object's read(), one piece at a time, for a reader that runs
 * without the GIL. underflow() takes the GIL for each call; if the call fails, it stores the
 * Python error and reports the end of the stream. raise_pending_error() throws that error later,
 * when the GIL is held again.
 */
#include "python/src/python_file_stream.h"

#include <cstring>
#include <string>

namespace py = pybind11;

namespace segcorner {

namespace {

// Large enough that the calls into Python cost nothing beside decoding.
constexpr std::size_t piece_size = 1 << 16;

}  // namespace

PythonFileBuffer::PythonFileBuffer(py::object file) {
    if (!py::hasattr(file, "read"))
        throw py::type_error("imread takes a path, the bytes of a file or a file object with read(), got " +
                             std::string(py::str(py::type::of(file).attr("__name__"))));
    read = file.attr("read");
    // An empty get area makes the first read from the stream call underflow().
    setg(nullptr, nullptr, nullptr);
}

PythonFileBuffer::~PythonFileBuffer() {
    py::gil_scoped_acquire locked;
    // Both references are dropped here because the members' own destructors run after `locked` has
    // given the GIL back.
    pending.reset();
    read = py::object();
}

void PythonFileBuffer::raise_pending_error() {
    if (!pending) return;
    // Moved out before the throw, so an error is raised once and a second call does nothing.
    py::error_already_set error = std::move(*pending);
    pending.reset();
    throw error;
}

PythonFileBuffer::int_type PythonFileBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (pending) return traits_type::eof();
    py::gil_scoped_acquire locked;
    try {
        const py::object result = read(piece_size);
        if (!PyObject_CheckBuffer(result.ptr()))
            throw py::type_error("the file's read() must return bytes, got " +
                                 std::string(py::str(py::type::of(result).attr("__name__"))));
        Py_buffer content;
        if (PyObject_GetBuffer(result.ptr(), &content, PyBUF_SIMPLE) != 0) throw py::error_already_set();
        const std::size_t length = static_cast<std::size_t>(content.len);
        piece.resize(length);
        if (length > 0) std::memcpy(piece.data(), content.buf, length);
        PyBuffer_Release(&content);
        if (length == 0) return traits_type::eof();
    } catch (py::error_already_set& error) {
        pending.reset(new py::error_already_set(std::move(error)));
        return traits_type::eof();
    } catch (const py::builtin_exception& error) {
        // A builtin_exception, such as the type_error above, exists only in C++ until set_error()
        // makes it Python's current error, which error_already_set then captures.
        error.set_error();
        pending.reset(new py::error_already_set());
        return traits_type::eof();
    }
    setg(piece.data(), piece.data(), piece.data() + piece.size());
    return traits_type::to_int_type(*gptr());
}

}  // namespace segcorner
