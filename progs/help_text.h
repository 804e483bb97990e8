// The texts of --help, --version and --bibliography. The help is made from
// the option table and the format rows below, so it says what the parser
// and the writers do.
#pragma once

#include <string>
#include <vector>

#include "lumo/io/image_save.h"
#include "progs/output_form.h"

// An output form, chosen by the output name's extension. The row without
// extensions is every other name, and standard output.
struct OutputFormatRow {
    std::vector<std::string> extensions;
    Lumo::ImageType::ImageType type;
    const char* description;
};

// A text form or the SVG overlay, chosen by the output name's extension.
struct TextFormRow {
    std::vector<std::string> extensions;
    OutputForm form;
    const char* description;
};

// An input format, recognised by the file's content.
struct InputFormatRow {
    const char* format;
    const char* description;
};

extern const std::vector<OutputFormatRow> output_format_rows;
extern const std::vector<TextFormRow> text_form_rows;
extern const std::vector<InputFormatRow> input_format_rows;

// The citation's fields, also in CITATION.cff.
extern const char* const citation_title;
extern const char* const citation_author;
extern const char* const citation_year;

// The version of the build, from the project's CMakeLists.txt.
extern const char* const segcorner_version;

std::string help_text();
std::string version_text();
std::string citation_text();
