// The texts of --help, --version and --bibliography. The help is made from
// the option table, the format table and the text forms below, so it says
// what the parser, the readers and the writers do.
#pragma once

#include <string>
#include <vector>

#include "lumo/io/image_save.h"
#include "progs/output_form.h"

// An image format written, chosen by the output name's extension, as the
// format table has it and the tool marks it. The row without extensions is
// every other name, and standard output.
struct OutputFormatRow {
    std::vector<std::string> extensions;  // with their dots
    Lumo::ImageType::ImageType type;
    std::string description;
};

// A text form or the SVG overlay, chosen by the output name's extension.
struct TextFormRow {
    std::vector<std::string> extensions;
    OutputForm form;
    const char* description;
};

// An input format of the format table, recognised by the file's content.
struct InputFormatRow {
    std::string format;
    std::string description;
};

// From the format table as it is when called, so a format added to it is
// listed too.
std::vector<OutputFormatRow> output_format_rows();
std::vector<InputFormatRow> input_format_rows();
extern const std::vector<TextFormRow> text_form_rows;

// The citation's fields, also in CITATION.cff.
extern const char* const citation_title;
extern const char* const citation_author;
extern const char* const citation_year;

// The version of the build, from the project's CMakeLists.txt.
extern const char* const segcorner_version;

// The two "Usage:" lines that open the help.
std::string usage_lines();
std::string help_text();
std::string version_text();
std::string citation_text();
