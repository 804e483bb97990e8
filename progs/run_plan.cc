#include "progs/run_plan.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

bool names_standard_stream(const std::string& name) { return name.empty() || name == "-"; }

std::string stream_or_name(const std::string& name) { return names_standard_stream(name) ? std::string() : name; }

// "photos/rocket.jpg" gives "rocket": the last extension goes, a leading dot stays.
std::string stem_of(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Whether the template holds %s; throws for a % that is not part of %s or %%.
bool uses_input_name(const std::string& output_template) {
    bool uses = false;
    for (std::string::size_type i = output_template.find('%'); i != std::string::npos;
         i = output_template.find('%', i + 2)) {
        const char next = i + 1 < output_template.size() ? output_template[i + 1] : '\0';
        if (next != 's' && next != '%')
            throw UsageError{"-o " + output_template + ": only %s (the input's name) and %% may follow a %"};
        uses = uses || next == 's';
    }
    return uses;
}

// Names that reach the same file compare equal: an existing file by its
// device and inode (so links and "./" count), a new one by its directory's
// real path and its own name.
std::string identity_of(const std::string& name) {
    struct stat status;
    if (stat(name.c_str(), &status) == 0)
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    const std::string::size_type slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(directory.c_str(), resolved) != nullptr) return std::string("new ") + resolved + "/" + base;
    return "name " + name;
}

std::string input_shown(const std::string& name) { return names_standard_stream(name) ? "standard input" : name; }
std::string output_shown(const std::string& name) { return name.empty() ? "standard output" : name; }

void check_outputs(const std::vector<Task>& tasks, const std::vector<std::string>& names,
                   const std::string& output_template) {
    std::map<std::string, std::string> inputs;
    for (const std::string& name : names)
        if (!names_standard_stream(name)) inputs.emplace(identity_of(name), name);
    std::map<std::string, std::string> written;  // identity of each output, and the input it comes from
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const std::string& output = tasks[i].output;
        const std::string identity = output.empty() ? output_shown(output) : identity_of(output);
        const auto input = inputs.find(identity);
        if (input != inputs.end())
            throw UsageError{"-o " + output_template + " would write " + output + " over the input " + input->second};
        const auto earlier = written.emplace(identity, names[i]);
        if (!earlier.second)
            throw UsageError{"-o " + output_template + " would write " + output_shown(output) + " for both " +
                             input_shown(earlier.first->second) + " and " + input_shown(names[i])};
    }
}

// The output name for one input: the template with %s and %% replaced.
std::string expand_template(const std::string& output_template, const std::string& input) {
    std::string name;
    for (std::string::size_type i = 0; i < output_template.size(); ++i) {
        if (output_template[i] == '%' && i + 1 < output_template.size()) {
            name += output_template[i + 1] == 's' ? stem_of(input) : std::string(1, output_template[i + 1]);
            ++i;
        } else {
            name += output_template[i];
        }
    }
    return name;
}

}  // namespace

std::vector<Task> plan_tasks(const std::vector<std::string>& names, const std::string* output_template) {
    if (output_template == nullptr) {
        if (names.size() > 2)
            throw UsageError{"too many arguments (" + std::to_string(names.size()) +
                             " names): segcorner takes an input and an output; to process several images "
                             "give -o TEMPLATE, e.g. segcorner -o out/%s.ppm INPUT..."};
        return {Task{names.empty() ? std::string() : stream_or_name(names[0]),
                     names.size() < 2 ? std::string() : stream_or_name(names[1])}};
    }
    const bool uses_name = uses_input_name(*output_template);
    const bool to_standard_output = *output_template == "-";
    const std::vector<std::string> inputs = names.empty() ? std::vector<std::string>{"-"} : names;
    std::vector<Task> tasks;
    for (const std::string& input : inputs) {
        if (names_standard_stream(input) && uses_name)
            throw UsageError{"-o " + *output_template + ": standard input has no name for %s"};
        const std::string output = to_standard_output ? std::string() : expand_template(*output_template, input);
        if (!to_standard_output && output.empty())
            throw UsageError{"-o " + *output_template + " gives an empty name for " + input};
        tasks.push_back(Task{stream_or_name(input), output});
    }
    check_outputs(tasks, inputs, *output_template);
    return tasks;
}
