#include "progs/output_form.h"

#include <cctype>

namespace {

std::string lower_case(std::string text) {
    // tolower is only defined for values of unsigned char (and EOF).
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct NamedForm {
    const char* name;
    OutputForm form;
};

const NamedForm named_forms[] = {
    {"list", OutputForm::List},
    {"csv", OutputForm::Csv},
    {"json", OutputForm::Json},
    {"svg", OutputForm::Svg},
};

}  // namespace

bool output_form_from_name(const std::string& name, OutputForm& form) {
    const std::string wanted = lower_case(name);
    for (const NamedForm& named : named_forms)
        if (wanted == named.name) {
            form = named.form;
            return true;
        }
    return false;
}

OutputForm output_form_from_filename(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) return OutputForm::MarkedImage;
    OutputForm form;
    // A list is chosen by -l or -f list only: no extension means "list".
    if (output_form_from_name(name.substr(dot + 1), form) && form != OutputForm::List) return form;
    return OutputForm::MarkedImage;
}
