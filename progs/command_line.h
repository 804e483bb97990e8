// Reading the command line. Options may come before, between or after the
// names, GNU style; "--" ends them, and "-" is a name (standard input or
// output). A value follows its option in the same word (-t30,
// --threshold=30) or in the next one.
#pragma once

#include "progs/option_table.h"
#include "progs/usage_error.h"

// Throws UsageError for an unknown option, a missing or bad value, or a
// value given to an option that takes none.
CommandLine parse_command_line(int argc, char** argv);
