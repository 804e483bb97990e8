// The bridge from libjpeg's fatal errors to the library's exceptions.
//
// libjpeg reports a fatal error by calling error_exit, which must not
// return. Ours long-jumps to a recovery point: a jmp_buf whose address the
// running operation stored in the libjpeg object's client_data. The function
// that calls setjmp and the libjpeg calls under it are plain (no object with
// a destructor is alive there), so the jump skips nothing that needs cleaning
// up; it returns an error flag and its C++ caller throws.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace Lumo {
namespace JPEG {

// Our own refusals, raised through libjpeg's error mechanism so that they
// reach the same recovery point and are formatted like libjpeg's texts.
enum RefusalCode {
    TOO_MANY_SCANS = 1000,   // parameter: the scan limit
    MEMORY_LIMIT,            // parameter: the memory limit in MB
    TOO_MUCH_WORK,           // parameter: text naming the file's size and how far decoding got
    NO_SCAN_DATA,            // no parameter
    LAST_REFUSAL = NO_SCAN_DATA,
};

// libjpeg's error_exit: jumps to the recovery point in client_data.
[[noreturn]] void jpeg_error_exit(j_common_ptr object);

// libjpeg's standard error manager, with jpeg_error_exit as its error_exit,
// our refusal texts added, and warnings handed to report_warning instead of
// standard error.
jpeg_error_mgr* init_error_manager(jpeg_error_mgr& manager);

// Raises one of our refusals as a fatal error (jumps to the recovery point).
[[noreturn]] void raise_refusal(j_common_ptr object, RefusalCode code, int first = 0, int second = 0);
// The same with a text parameter, cut to libjpeg's 80 bytes.
[[noreturn]] void raise_refusal(j_common_ptr object, RefusalCode code, const char* text);

// The text of the error being handled, into `text` of JMSG_LENGTH_MAX bytes.
void format_error(j_common_ptr object, char* text);

}  // namespace JPEG
}  // namespace Lumo
