/*
 * Maps names to output forms and forms to the broader kinds that the output checks compare. Two
 * small tables hold the text and SVG forms, one keyed by the value of -f and one by file
 * extension; image formats come from lumo's format table instead. Names are folded to lower case
 * before either small table is searched.
 */
#include "progs/output_form.h"

#include <cctype>

#include "lumo/io/image_formats.h"
#include "lumo/io/image_save.h"

namespace {

std::string lower_case(std::string text) {
    // tolower is only defined for values of unsigned char (and EOF).
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The name must be in lower case and without a dot, since only the user's text is folded before
// the comparison.
struct NamedForm {
    const char* name;
    OutputForm form;
};

// The values of -f.
const NamedForm named_forms[] = {
    {"list", OutputForm::List},
    {"csv", OutputForm::Csv},
    {"json", OutputForm::Json},
    {"svg", OutputForm::Svg},
};

// The extensions of the forms that are not images.
const NamedForm form_extensions[] = {
    {"txt", OutputForm::List},
    {"csv", OutputForm::Csv},
    {"json", OutputForm::Json},
    {"svg", OutputForm::Svg},
};

// Returns a row of the constant table, which the caller does not own, or null: "Corners.CSV" gives
// the csv row.
const NamedForm* form_of_extension(const std::string& name) {
    const std::string extension = lower_case(Lumo::file_name_extension(name));
    for (const NamedForm& named : form_extensions)
        if (extension == named.name) return &named;
    return nullptr;
}

}  // namespace

// Leaves form untouched on a miss, so the -f handler can go on to try an image format. "list" is a
// name here but not an extension, and "txt" the reverse.
bool output_form_from_name(const std::string& name, OutputForm& form) {
    const std::string wanted = lower_case(name);
    for (const NamedForm& named : named_forms)
        if (wanted == named.name) {
            form = named.form;
            return true;
        }
    return false;
}

// MarkedImage also covers unknown extensions, so it does not prove that the file can be written;
// check_name asks the format table for that.
OutputForm output_form_from_filename(const std::string& name) {
    const NamedForm* named = form_of_extension(name);
    return named != nullptr ? named->form : OutputForm::MarkedImage;
}

OutputKind kind_of(OutputForm form) {
    switch (form) {
        case OutputForm::MarkedImage: return OutputKind::MarkedImage;
        case OutputForm::Svg: return OutputKind::Overlay;
        case OutputForm::List:
        case OutputForm::Csv:
        case OutputForm::Json: break;
    }
    return OutputKind::CornerText;
}

// The form table is asked before the image formats, so it wins for an extension found in both.
// When the result is false, kind is left unset and must not be read.
bool kind_named_by_extension(const std::string& name, OutputKind& kind) {
    if (const NamedForm* named = form_of_extension(name)) {
        kind = kind_of(named->form);
        return true;
    }
    const std::string extension = Lumo::file_name_extension(name);
    if (extension.empty() || Lumo::written_format_for_extension(extension) == nullptr) return false;
    kind = OutputKind::MarkedImage;
    return true;
}

std::string kind_description(OutputKind kind) {
    switch (kind) {
        case OutputKind::CornerText: return "the corner list";
        case OutputKind::Overlay: return "an SVG overlay";
        case OutputKind::MarkedImage: break;
    }
    return "a marked image";
}

std::vector<std::string> extensions_of_kind(OutputKind kind) {
    std::vector<std::string> extensions;
    if (kind == OutputKind::MarkedImage) {
        // Formats with a null open_row_writer are left out, so a refusal does not suggest their
        // extensions for an output.
        for (const Lumo::ImageFormat* format : Lumo::image_formats())
            if (format->open_row_writer != nullptr)
                for (const std::string& extension : format->extensions) extensions.push_back("." + extension);
        return extensions;
    }
    for (const NamedForm& named : form_extensions)
        if (kind_of(named.form) == kind) extensions.push_back(std::string(".") + named.name);
    return extensions;
}
