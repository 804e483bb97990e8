// The output form chosen by a -f name or by the output file's extension.
#include <gtest/gtest.h>

#include <string>

#include "progs/output_form.h"

namespace {

TEST(OutputForm, Names) {
    struct Case {
        const char* name;
        bool known;
        OutputForm form;
    } cases[] = {
        {"list", true, OutputForm::List}, {"csv", true, OutputForm::Csv},   {"JSON", true, OutputForm::Json},
        {"Svg", true, OutputForm::Svg},   {"eps", false, OutputForm::List}, {"", false, OutputForm::List},
        {"csv ", false, OutputForm::List}, {"jsonl", false, OutputForm::List},
    };
    for (const Case& c : cases) {
        OutputForm form = OutputForm::List;
        EXPECT_EQ(output_form_from_name(c.name, form), c.known) << c.name;
        EXPECT_EQ(form, c.form) << c.name;
    }
}

TEST(OutputForm, Extensions) {
    struct Case {
        const char* name;
        OutputForm form;
    } cases[] = {
        {"out.csv", OutputForm::Csv},
        {"OUT.CSV", OutputForm::Csv},
        {"a.b/corners.json", OutputForm::Json},
        {"overlay.Svg", OutputForm::Svg},
        {"x.tar.json", OutputForm::Json},
        // Everything else is left to the image formats.
        {"", OutputForm::MarkedImage},
        {"csv", OutputForm::MarkedImage},
        {"out.list", OutputForm::MarkedImage},
        {"out.eps", OutputForm::MarkedImage},
        {"out.json.ppm", OutputForm::MarkedImage},
        {"results.svg/out", OutputForm::MarkedImage},
        {"out.", OutputForm::MarkedImage},
    };
    for (const Case& c : cases) EXPECT_EQ(output_form_from_filename(c.name), c.form) << c.name;
}

}  // namespace
