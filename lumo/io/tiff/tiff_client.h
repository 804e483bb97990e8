// The bridge between libtiff and a std::istream: the client procedures that
// let libtiff read from the stream, and the process-wide handlers that keep
// libtiff's last error text for the exceptions we throw and hand its warnings
// to report_warning. libtiff calls them on the thread that called it, so the
// error text is kept per thread and images can be read on several at once.
#pragma once

#include <tiffio.h>

#include "lumo/io/tiff/tiff_source.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

// Text of the calling thread's most recent libtiff error, NUL-terminated;
// empty at first.
extern thread_local char tiff_last_error[512];

// Installs the error and warning handlers, once for the process.
void install_tiff_handlers();

// Throws MalformedImage with the text of the last libtiff error.
[[noreturn]] void throw_last_tiff_error();

tmsize_t tiff_read_proc(thandle_t source, void* buffer, tmsize_t count);
tmsize_t tiff_write_proc(thandle_t source, void* buffer, tmsize_t count);
toff_t tiff_seek_proc(thandle_t source, toff_t offset, int origin);
int tiff_close_proc(thandle_t source);
toff_t tiff_size_proc(thandle_t source);
int tiff_map_proc(thandle_t source, void** base, toff_t* size);
void tiff_unmap_proc(thandle_t source, void* base, toff_t size);

// Opens `source` for reading through the procedures above. No libtiff
// allocation may exceed `max_single_allocation` bytes. Null on failure, with
// the reason in tiff_last_error.
::TIFF* tiff_client_open(tiff_source& source, tmsize_t max_single_allocation);

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
