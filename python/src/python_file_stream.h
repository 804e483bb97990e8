// A Python file-like object (anything with `read`) as a std::istream for the
// library's readers, read in pieces as they ask, so that the file is never
// held whole. It works without the GIL: each piece takes it for its call.
#pragma once

#include <pybind11/pybind11.h>

#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

namespace segcorner {

class PythonFileBuffer : public std::streambuf {
public:
    // Raises TypeError when `file` has no `read`. The caller keeps `file` alive.
    explicit PythonFileBuffer(pybind11::object file);
    // Takes the GIL: the buffer holds Python objects.
    ~PythonFileBuffer() override;

    // Raises what the file's `read` raised, or the TypeError of a read that
    // returned no bytes, once the reader has finished. Call it with the GIL.
    void raise_pending_error();

protected:
    int_type underflow() override;

private:
    pybind11::object read;
    std::vector<char> piece;
    // Held until raise_pending_error: a failed read ends the stream, so the
    // reader stops as at the end of a file, and the file's error is raised.
    std::unique_ptr<pybind11::error_already_set> pending;
};

class PythonFileStream : public std::istream {
public:
    explicit PythonFileStream(pybind11::object file) : std::istream(nullptr), buffer(std::move(file)) {
        rdbuf(&buffer);
    }
    PythonFileBuffer buffer;
};

}  // namespace segcorner
