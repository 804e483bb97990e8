// Warnings of the image library: damage a decoder recovered from, or parts of
// a file it ignored, while the image was read all the same. The library
// never prints them; it hands each one to the handler installed on the
// calling thread, so that images decoded at once on different threads keep
// their own warnings. Without a handler a warning is dropped.
#pragma once

#include <functional>
#include <string>

namespace Lumo {

using WarningHandler = std::function<void(const std::string& text)>;

// Hands one warning to the calling thread's handler. Called from inside
// libjpeg and libtiff, through which nothing may unwind: it never throws, and
// a handler's exception loses that one warning.
void report_warning(const char* text) noexcept;

// Installs `handler` for the calling thread while the scope lives; the
// handler it replaced comes back when it ends. Scopes end in reverse order.
class WarningScope {
public:
    explicit WarningScope(WarningHandler handler);
    ~WarningScope();
    WarningScope(const WarningScope&) = delete;
    WarningScope& operator=(const WarningScope&) = delete;

private:
    friend void report_warning(const char* text) noexcept;
    WarningHandler handler;
    WarningScope* replaced;
};

}  // namespace Lumo
