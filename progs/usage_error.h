#pragma once

#include <string>

// A command line that cannot run; the message is shown after "Error: ".
struct UsageError {
    std::string message;
};
