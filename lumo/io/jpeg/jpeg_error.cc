#include "lumo/io/jpeg/jpeg_error.h"

#include <cstdio>
#include <cstdlib>

#include "lumo/warnings.h"

namespace Lumo {
namespace JPEG {

namespace {

const char* const refusal_texts[] = {
    "Too many scans (more than %d)",
    "Decoding needs more than %d MB of memory",
    "Decoding needs more work than %s",
    "The first scan has no data",
};

static_assert(sizeof(refusal_texts) / sizeof(refusal_texts[0]) == LAST_REFUSAL - TOO_MANY_SCANS + 1,
              "one text per refusal code");

// libjpeg's emit_message. Level -1 is a warning: damaged data that libjpeg
// decodes past. Higher levels are trace messages, never shown. As libjpeg's
// own does, only an object's first warning is handed on: the later ones are
// mostly the same damage met again.
void jpeg_emit_message(j_common_ptr object, int level) {
    if (level >= 0 || object->err->num_warnings++ != 0) return;
    char text[JMSG_LENGTH_MAX];
    object->err->format_message(object, text);
    char line[JMSG_LENGTH_MAX + 16];
    std::snprintf(line, sizeof line, "JPEG image: %s", text);
    report_warning(line);
}

}  // namespace

void jpeg_error_exit(j_common_ptr object) {
    // Every libjpeg call that can fail runs under a recovery point; reaching
    // this without one is a fault of this library, and returning is not allowed.
    if (object->client_data == nullptr) std::abort();
    std::longjmp(*static_cast<std::jmp_buf*>(object->client_data), 1);
}

jpeg_error_mgr* init_error_manager(jpeg_error_mgr& manager) {
    jpeg_std_error(&manager);
    manager.error_exit = jpeg_error_exit;
    manager.emit_message = jpeg_emit_message;
    manager.addon_message_table = refusal_texts;
    manager.first_addon_message = TOO_MANY_SCANS;
    manager.last_addon_message = LAST_REFUSAL;
    return &manager;
}

void raise_refusal(j_common_ptr object, RefusalCode code, int first, int second) {
    object->err->msg_code = code;
    object->err->msg_parm.i[0] = first;
    object->err->msg_parm.i[1] = second;
    object->err->error_exit(object);
    std::abort();  // error_exit never returns
}

void raise_refusal(j_common_ptr object, RefusalCode code, const char* text) {
    object->err->msg_code = code;
    std::snprintf(object->err->msg_parm.s, JMSG_STR_PARM_MAX, "%s", text);
    object->err->error_exit(object);
    std::abort();  // error_exit never returns
}

void format_error(j_common_ptr object, char* text) {
    object->err->format_message(object, text);
}

}  // namespace JPEG
}  // namespace Lumo
