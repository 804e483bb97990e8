// The options of the tool, one row each. The rows drive both the parser
// and the help text, so a new option is one row (and its handler) here.
#pragma once

#include <string>
#include <vector>

#include "progs/image_job.h"

// What the run does once the options are read.
enum class Action { run, help, version, bibliography };

// Everything the command line says.
struct CommandLine {
    Action action = Action::run;
    DetectionSettings detection;
    std::vector<std::string> names;  // inputs and outputs, in order
    bool has_template = false;
    std::string output_template;
    unsigned jobs = 0;  // 0: one per core
    bool quiet = false;
};

// One use of an option: as written ("-t" or "--threshold") and its value.
struct OptionUse {
    std::string spelling;
    std::string value;
};

struct OptionRow {
    char letter;             // '\0' for a long form only
    const char* name;        // the long form, without "--"
    const char* value_name;  // shown in the help; null for an option without a value
    const char* help;        // one sentence, wrapped by the help text
    // Applies the option; throws UsageError for a bad value. Options are
    // applied left to right, and parsing stops at one that sets an action
    // other than run.
    void (*apply)(CommandLine& line, const OptionUse& use);
};

extern const std::vector<OptionRow> option_rows;

// The integer in `use.value`, from `low` to `high`; throws UsageError
// naming the option and quoting the value otherwise. Decimal digits with
// an optional sign, nothing else.
int integer_value(const OptionUse& use, long long low, long long high);
