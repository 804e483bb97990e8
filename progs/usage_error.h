#pragma once

#include <string>

// A command line that cannot run; the message is shown after "Error: ",
// then, when `show_usage`, the usage lines of the help.
struct UsageError {
    std::string message;
    bool show_usage = false;
};
