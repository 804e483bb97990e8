/*
 * Turns the command line's names into input and output pairs and refuses plans that would destroy
 * or lose data. Without a template the pair is taken directly; with one, the template is
 * validated, expanded for each input, and the whole set is then checked for clashes and for absent
 * folders. An empty name in a task means a standard stream. Files are compared by identity strings
 * rather than by spelling. Refusals are thrown as UsageError, and the file system is only queried,
 * not changed.
 */
#include "progs/run_plan.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

bool names_standard_stream(const std::string& name) { return name.empty() || name == "-"; }

std::string stream_or_name(const std::string& name) { return names_standard_stream(name) ? std::string() : name; }

std::string base_of(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The dot before the extension of a base name, npos for none: a leading dot
// starts a name, not an extension.
std::string::size_type extension_dot(const std::string& base) {
    const std::string::size_type dot = base.rfind('.');
    // For ".profile" the dot is at 0, so the whole name is the stem and the extension is empty;
    // "a.tar.gz" splits into "a.tar" and "gz".
    return dot == 0 ? std::string::npos : dot;
}

// "photos/rocket.jpg" gives "rocket" for %s and "jpg" for %e.
std::string stem_of(const std::string& name) {
    const std::string base = base_of(name);
    // With no dot the length is npos, which makes substr keep the whole base name.
    return base.substr(0, extension_dot(base));
}

std::string extension_of(const std::string& name) {
    const std::string base = base_of(name);
    const std::string::size_type dot = extension_dot(base);
    return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

// Whether the template holds %s or %e; throws for a % that starts none of %s, %e and %%.
bool uses_input_name(const std::string& output_template) {
    bool uses = false;
    // Stepping by two passes over the checked character, so in "%%s" the second % does not start a
    // %s.
    for (std::string::size_type i = output_template.find('%'); i != std::string::npos;
         i = output_template.find('%', i + 2)) {
        // A % at the very end yields '\0' and is refused like an unknown code.
        const char next = i + 1 < output_template.size() ? output_template[i + 1] : '\0';
        if (next != 's' && next != 'e' && next != '%')
            throw UsageError{"-o " + output_template +
                             ": only %s (the input's name), %e (its extension) and %% may follow a %"};
        uses = uses || next != '%';
    }
    return uses;
}

std::string directory_of(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    // "a.ppm" gives ".", "/a.ppm" gives "/" and "out/a.ppm" gives "out", so a file directly under
    // the root does not end up with an empty folder name.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// Names that reach the same file compare equal: an existing file by its
// device and inode (so links and "./" count), a new one by its directory's
// real path and its own name.
std::string identity_of(const std::string& name) {
    struct stat status;
    // stat follows symbolic links, so a link and its target get the same identity. The prefixes
    // "file", "new" and "name" keep the three kinds of identity apart.
    if (stat(name.c_str(), &status) == 0)
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    char resolved[PATH_MAX];
    if (realpath(directory_of(name).c_str(), resolved) != nullptr)
        return std::string("new ") + resolved + "/" + base_of(name);
    // The folder could not be resolved, so only identical spellings match here.
    return "name " + name;
}

std::string input_shown(const std::string& name) { return names_standard_stream(name) ? "standard input" : name; }
std::string output_shown(const std::string& name) { return name.empty() ? "standard output" : name; }

// The items of a sentence: "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// Every folder the outputs need that is not there, in one refusal.
void check_folders(const std::vector<Task>& tasks, const std::string& output_template) {
    std::vector<std::string> missing;
    for (const Task& task : tasks) {
        if (task.output.empty()) continue;
        const std::string folder = directory_of(task.output);
        struct stat status;
        // Something that exists but is not a folder counts as missing too.
        if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        if (std::find(missing.begin(), missing.end(), folder) == missing.end()) missing.push_back(folder);
    }
    if (missing.empty()) return;
    throw UsageError{"-o " + output_template + ": the folder" + (missing.size() > 1 ? "s " : " ") + joined(missing) +
                     (missing.size() > 1 ? " do" : " does") + " not exist"};
}

// Every output written twice, or over an input, in one refusal.
void check_outputs(const std::vector<Task>& tasks, const std::vector<std::string>& names,
                   const std::string& output_template) {
    // Keyed by identity; when one file is given under two names, emplace keeps the first for the
    // message.
    std::map<std::string, std::string> inputs;
    for (const std::string& name : names)
        if (!names_standard_stream(name)) inputs.emplace(identity_of(name), name);
    // For each output: its name and the inputs it comes from, in order.
    std::vector<std::pair<std::string, std::vector<std::string>>> outputs;
    std::map<std::string, std::size_t> output_of_identity;
    std::vector<std::string> clashes;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const std::string& output = tasks[i].output;
        const std::string identity = output.empty() ? output_shown(output) : identity_of(output);
        // The index is that of the entry about to be pushed. If the identity is already known,
        // emplace changes nothing and returns the earlier index, so the input joins that output's
        // list.
        const auto found = output_of_identity.emplace(identity, outputs.size());
        if (found.second) {
            outputs.push_back({output_shown(output), {}});
            // Looked up only when an output first appears, so overwriting an input is reported
            // once however many tasks do it. Standard output matches no input, since its identity
            // has none of the file prefixes.
            const auto input = inputs.find(identity);
            if (input != inputs.end()) clashes.push_back(output + " over the input " + input->second);
        }
        // `names` must run parallel to `tasks`: names[i] is the input of tasks[i].
        outputs[found.first->second].second.push_back(input_shown(names[i]));
    }
    // Two inputs "a/x.jpg" and "b/x.jpg" with "out/%s.ppm" give "out/x.ppm for both a/x.jpg and
    // b/x.jpg".
    for (const auto& output : outputs)
        if (output.second.size() > 1)
            clashes.push_back(output.first + " for " + (output.second.size() > 2 ? "each of " : "both ") +
                              joined(output.second));
    if (clashes.empty()) return;
    std::string text;
    for (const std::string& clash : clashes) text += (text.empty() ? "" : "; ") + clash;
    throw UsageError{"-o " + output_template + " would write " + text};
}

// The output name for one input: the template with %s, %e and %% replaced.
std::string expand_template(const std::string& output_template, const std::string& input) {
    std::string name;
    for (std::string::size_type i = 0; i < output_template.size(); ++i) {
        if (output_template[i] == '%' && i + 1 < output_template.size()) {
            const char code = output_template[i + 1];
            // Inserted text is not scanned again, so a % in an input's own name stays as it is.
            // "out/%s.%e" with "in/cat.jpg" gives "out/cat.jpg".
            name += code == 's' ? stem_of(input) : code == 'e' ? extension_of(input) : std::string(1, code);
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
        const Task task{names.empty() ? std::string() : stream_or_name(names[0]),
                        names.size() < 2 ? std::string() : stream_or_name(names[1])};
        // Standard streams are left out of the comparison, as they have no file name to identify.
        if (!task.input.empty() && !task.output.empty() && identity_of(task.input) == identity_of(task.output))
            throw UsageError{"the output " + task.output + " is the input " + task.input +
                             ": give the output another name"};
        return {task};
    }
    const bool uses_name = uses_input_name(*output_template);
    const bool to_standard_output = *output_template == "-";
    // No names means one input, standard input; the list stays parallel to the tasks for
    // check_outputs.
    const std::vector<std::string> inputs = names.empty() ? std::vector<std::string>{"-"} : names;
    std::vector<Task> tasks;
    for (const std::string& input : inputs) {
        if (names_standard_stream(input) && uses_name)
            throw UsageError{"-o " + *output_template + ": standard input has no name for %s or %e"};
        const std::string output = to_standard_output ? std::string() : expand_template(*output_template, input);
        // An expansion can be empty, as "%e" is for "photo"; left alone, it would be taken for
        // standard output.
        if (!to_standard_output && output.empty())
            throw UsageError{"-o " + *output_template + " gives an empty name for " + input};
        tasks.push_back(Task{stream_or_name(input), output});
    }
    // Several inputs sent to "-" share one identity and are refused here as a clash. This check
    // runs first, so a plan with both problems reports its clashes rather than its missing
    // folders.
    check_outputs(tasks, inputs, *output_template);
    check_folders(tasks, *output_template);
    return tasks;
}
