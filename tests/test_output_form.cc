// The output form chosen by a -f name or by the output file's extension.
#include <gtest/gtest.h>

#include <string>

#include "progs/output_form.h"

namespace {

// Table-driven checks of how a -f name or an output file's name is mapped to an output form, and
// how forms and extensions are mapped to the broader output kinds. Each table is walked with
// EXPECT macros, so a failing row is reported by its name and the remaining rows still run. The
// last test also takes the extension lists back through the lookup, so the two must agree.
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
        // Starts at List, the value the unknown rows expect to find afterwards. Case is ignored
        // but the whole name must match: "JSON" is known, while "csv " and "jsonl" are not.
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
        {"corners.txt", OutputForm::List},
        {"CORNERS.Txt", OutputForm::List},
        // Everything else is left to the image formats.
        {"", OutputForm::MarkedImage},
        {"csv", OutputForm::MarkedImage},
        {"out.list", OutputForm::MarkedImage},
        {"out.eps", OutputForm::MarkedImage},
        {"out.json.ppm", OutputForm::MarkedImage},
        {"results.svg/out", OutputForm::MarkedImage},
        {"out.", OutputForm::MarkedImage},
        {"list.txt/out", OutputForm::MarkedImage},
    };
    // Only the last extension of the last path component counts: "out.json.ppm" is a MarkedImage,
    // and so is "results.svg/out", whose dot belongs to a directory.
    for (const Case& c : cases) EXPECT_EQ(output_form_from_filename(c.name), c.form) << c.name;
}

// The kind an extension gives, which -l and -f may not contradict.
TEST(OutputForm, KindsOfExtensions) {
    struct Case {
        const char* name;
        // False for a missing or unrecognised extension; such rows expect kind to keep its
        // starting CornerText.
        bool names_kind;
        OutputKind kind;
    } cases[] = {
        {"a.txt", true, OutputKind::CornerText},  {"a.CSV", true, OutputKind::CornerText},
        {"a.json", true, OutputKind::CornerText}, {"a.svg", true, OutputKind::Overlay},
        {"a.png", true, OutputKind::MarkedImage}, {"a.JPEG", true, OutputKind::MarkedImage},
        {"a.eps", true, OutputKind::MarkedImage}, {"a.pgm", true, OutputKind::MarkedImage},
        {"a", false, OutputKind::CornerText},     {"a.", false, OutputKind::CornerText},
        {"a.gif", false, OutputKind::CornerText}, {"a.dat", false, OutputKind::CornerText},
        {"d.png/a", false, OutputKind::CornerText},
    };
    for (const Case& c : cases) {
        OutputKind kind = OutputKind::CornerText;
        EXPECT_EQ(kind_named_by_extension(c.name, kind), c.names_kind) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    for (OutputForm form : {OutputForm::List, OutputForm::Csv, OutputForm::Json})
        EXPECT_EQ(kind_of(form), OutputKind::CornerText);
    EXPECT_EQ(kind_of(OutputForm::Svg), OutputKind::Overlay);
    EXPECT_EQ(kind_of(OutputForm::MarkedImage), OutputKind::MarkedImage);
    // Every extension listed for a kind gives that kind back.
    for (OutputKind listed : {OutputKind::CornerText, OutputKind::Overlay, OutputKind::MarkedImage}) {
        // An empty list would let the loop below pass without checking anything.
        EXPECT_FALSE(extensions_of_kind(listed).empty());
        for (const std::string& extension : extensions_of_kind(listed)) {
            OutputKind kind = OutputKind::CornerText;
            // Entries must carry their own dot, since "out" is joined to them directly.
            EXPECT_TRUE(kind_named_by_extension("out" + extension, kind)) << extension;
            // For CornerText this matches the starting value, so there the returned true is what
            // shows recognition.
            EXPECT_EQ(kind, listed) << extension;
        }
    }
}

}  // namespace
