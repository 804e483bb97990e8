/*
 * Scopes form a linked stack per thread; a warning goes to the newest one's handler alone.
 */
#include "lumo/warnings.h"

#include <utility>

namespace Lumo {

namespace {

thread_local WarningScope* current_scope = nullptr;

}  // namespace

WarningScope::WarningScope(WarningHandler h) : handler(std::move(h)), replaced(current_scope) { current_scope = this; }

WarningScope::~WarningScope() { current_scope = replaced; }

void report_warning(const char* text) noexcept {
    WarningScope* scope = current_scope;
    if (scope == nullptr) return;
    try {
        // Making the string can throw too, hence inside the try.
        scope->handler(text);
    } catch (...) {
    }
}

}  // namespace Lumo
