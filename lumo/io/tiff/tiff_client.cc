#include "lumo/io/tiff/tiff_client.h"

#include <cstdio>
#include <limits>
#include <memory>

#include "lumo/exceptions.h"
#include "lumo/warnings.h"

namespace Lumo {
namespace TIFF {
namespace Internal {

thread_local char tiff_last_error[512] = "";

namespace {

// libtiff's module is mostly the name of one of its functions, which says
// nothing to the reader of the message; it is left out.
void tiff_error_handler(const char*, const char* format, va_list arguments) {
    std::vsnprintf(tiff_last_error, sizeof tiff_last_error, format, arguments);
}

void tiff_warning_handler(const char*, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    char line[sizeof text + 16];
    std::snprintf(line, sizeof line, "TIFF image: %s", text);
    report_warning(line);
}

}  // namespace

void install_tiff_handlers() {
    // A function-local static is set up once, even when threads race to it.
    static const bool installed =
        (TIFFSetErrorHandler(tiff_error_handler), TIFFSetWarningHandler(tiff_warning_handler), true);
    (void)installed;
}

void throw_last_tiff_error() {
    // Every libtiff failure we act on reports a text; this covers any that does not.
    if (tiff_last_error[0] == '\0') throw Exceptions::Image_IO::MalformedImage("Error in TIFF image.");
    throw Exceptions::Image_IO::MalformedImage(tiff_last_error);
}

namespace {

tiff_source& source_of(thandle_t handle) { return *static_cast<tiff_source*>(handle); }

const toff_t seek_failed = static_cast<toff_t>(-1);

}  // namespace

// libtiff is C: nothing may unwind through it, so stream failures become
// short counts and failed seeks instead of exceptions.
tmsize_t tiff_read_proc(thandle_t handle, void* buffer, tmsize_t count) {
    if (count <= 0) return 0;
    std::istream& in = *source_of(handle).stream;
    try {
        // A short read earlier must not poison later reads elsewhere in the file.
        in.clear();
        in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return static_cast<tmsize_t>(in.gcount());
    } catch (...) {
        return 0;
    }
}

tmsize_t tiff_write_proc(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiff_seek_proc(thandle_t handle, toff_t offset, int origin) {
    tiff_source& source = source_of(handle);
    std::istream& in = *source.stream;
    try {
        in.clear();
        // Offsets from the current position or the end are signed in two's complement.
        const std::streamoff relative = static_cast<std::streamoff>(offset);
        switch (origin) {
            case SEEK_SET:
                if (offset > static_cast<toff_t>(std::numeric_limits<std::streamoff>::max() - source.start))
                    return seek_failed;
                in.seekg(static_cast<std::streamoff>(source.start + static_cast<std::int64_t>(offset)), std::ios::beg);
                break;
            case SEEK_CUR: in.seekg(relative, std::ios::cur); break;
            case SEEK_END: in.seekg(relative, std::ios::end); break;
            default: break;
        }
        const std::streamoff position = in.tellg();
        if (in.fail() || position < 0) {
            in.clear();
            return seek_failed;
        }
        return static_cast<toff_t>(position - source.start);
    } catch (...) {
        return seek_failed;
    }
}

// The stream belongs to the caller.
int tiff_close_proc(thandle_t) { return 0; }

toff_t tiff_size_proc(thandle_t handle) { return source_of(handle).size; }

// No mapping: libtiff then reads through tiff_read_proc.
int tiff_map_proc(thandle_t, void**, toff_t*) { return 0; }

void tiff_unmap_proc(thandle_t, void*, toff_t) {}

::TIFF* tiff_client_open(tiff_source& source, tmsize_t max_single_allocation) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), max_single_allocation);
    return TIFFClientOpenExt("std::istream", "r", &source, tiff_read_proc, tiff_write_proc, tiff_seek_proc,
                             tiff_close_proc, tiff_size_proc, tiff_map_proc, tiff_unmap_proc, options.get());
}

}  // namespace Internal
}  // namespace TIFF
}  // namespace Lumo
