// libpng reading from bytes in memory, for the reference decodes of the PNG
// test and benchmark.
#pragma once

#include <png.h>

#include <cstring>
#include <string>

namespace test_support {

struct libpng_memory {
    const std::string* file;
    std::size_t at;
};

// The read function for png_set_read_fn with a libpng_memory as its pointer.
inline void libpng_read_memory(png_structp png, png_bytep to, png_size_t length) {
    libpng_memory* m = static_cast<libpng_memory*>(png_get_io_ptr(png));
    if (m->at + length > m->file->size()) png_error(png, "end of data");
    std::memcpy(to, m->file->data() + m->at, length);
    m->at += length;
}

}  // namespace test_support
