/*
 * Stops a run with a UsageError when a task's names or terminals do not suit what was asked.
 * check_name compares the kind of output asked for with the kind the output's extension names, and
 * check_terminals then looks at tasks that use standard input or output. The messages take their
 * extensions from the tables that also choose the forms, so the two stay in step.
 */
#include "progs/output_checks.h"

#include <unistd.h>

#include <cctype>

#include "lumo/io/image_formats.h"
#include "lumo/io/image_save.h"

namespace {

// Puts last before the final item only: three items with " and " give "a, b and c", two give "a
// and b". A single item gets no separator, because i == 0 is tested first, and an empty list gives
// an empty text.
std::string joined(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return text;
}

// Which kind of output each extension gives, for a refusal that names them.
std::string extensions_written() {
    std::vector<std::string> groups;
    for (OutputKind kind : {OutputKind::CornerText, OutputKind::Overlay, OutputKind::MarkedImage})
        groups.push_back(joined(extensions_of_kind(kind), " and ") + " (" + kind_description(kind) + ")");
    const Lumo::ImageFormat* plain = Lumo::image_format_for_file("");
    return joined(groups, " and ") + "; a name without one gives " + kind_description(OutputKind::MarkedImage) +
           " as ." + plain->extensions.front();
}

void refuse_unknown_extension(const Task& task) {
    const std::string extension = Lumo::file_name_extension(task.output);
    std::string upper = extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    throw UsageError{"cannot write " + upper + " (." + extension + ") files; the extensions written are " +
                     extensions_written()};
}

// -l, -f or --format asked for one kind, the output's name for another.
void refuse_other_kind(const DetectionSettings& settings, const Task& task, OutputKind asked, OutputKind named) {
    throw UsageError{settings.form_option + " writes " + kind_description(asked) + ", but " + task.output +
                     " ends in ." + Lumo::file_name_extension(task.output) + ", which gives " +
                     kind_description(named) + ": name the output " + joined(extensions_of_kind(asked), " or ") +
                     " (or give it no extension)"};
}

void check_name(const DetectionSettings& settings, const Task& task) {
    // An empty name is standard output, which has no extension to check.
    if (task.output.empty()) return;
    const OutputForm form = output_form_of(settings, task);
    OutputKind named;
    const bool names_kind = kind_named_by_extension(task.output, named);
    if (settings.form_given) {
        // named is set only when names_kind is true, so the order of this test matters. Kinds are
        // compared, not forms: -l with out.csv passes, as both are the corner list, while -l with
        // out.svg is refused.
        if (names_kind && named != kind_of(form)) refuse_other_kind(settings, task, kind_of(form), named);
        return;
    }
    // Without -l or -f, only a marked image can reach a name of no known kind.
    if (form == OutputForm::MarkedImage && Lumo::written_format_for_file(task.output) == nullptr)
        refuse_unknown_extension(task);
}

void check_terminals(const DetectionSettings& settings, const Task& task) {
    if (task.input.empty() && isatty(STDIN_FILENO))
        throw UsageError{"standard input is a terminal: name an INPUT, or send an image to standard input", true};
    if (task.output.empty() && output_form_of(settings, task) == OutputForm::MarkedImage && isatty(STDOUT_FILENO))
        throw UsageError{
            "the marked image is not written to a terminal: name an OUTPUT, redirect standard output (> out.ppm), "
            "or give -l for the corner list"};
}

}  // namespace

void refuse_unsuitable_tasks(const DetectionSettings& settings, const std::vector<Task>& tasks) {
    // Names are checked for the whole run first, so a bad name in the last task is reported before
    // a terminal problem of the first.
    for (const Task& task : tasks) check_name(settings, task);
    for (const Task& task : tasks) check_terminals(settings, task);
}
