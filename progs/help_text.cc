/*
 * Builds the help, version and citation texts as strings for the caller to print. help_text()
 * takes rows from the option table, the library's format table and text_form_rows, turns each into
 * a term and a description, and lays them out through columns() and wrapped(). The format rows are
 * rebuilt on each call, and so is the path of the detector's notes, which depends on where the
 * running program lies.
 */
#include "progs/help_text.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "progs/option_table.h"

// The build must define this macro as a string literal.
const char* const segcorner_version = SEGCORNER_VERSION;

const char* const citation_title = "segcorner: corner detection with the FAST segment test";
const char* const citation_author = "The segcorner contributors";
const char* const citation_year = "2026";

std::vector<OutputFormatRow> output_format_rows() {
    std::vector<OutputFormatRow> rows;
    for (const Lumo::ImageFormat* format : Lumo::image_formats()) {
        // A format without a row writer can only be read, so it gets no output row.
        if (format->open_row_writer == nullptr) continue;
        // The description starts as the format's own help, or its name when it has none; the kind
        // of mark is appended below.
        OutputFormatRow row{{}, format->type, format->write_help != nullptr ? format->write_help : format->name};
        for (const std::string& extension : format->extensions) row.extensions.push_back("." + extension);
        row.description += format->capabilities.writes_page_description ? ", a circle on each corner (red unless --mark-colour)"
                                                                         : ", a plus sign on each corner (red unless --mark-colour)";
        rows.push_back(row);
    }
    // The result is dereferenced and its first extension taken, so the format found here must have
    // at least one. The row goes last and keeps its extension list empty, which is how help_text()
    // recognises it.
    const Lumo::ImageFormat* plain = Lumo::image_format_for_file("");
    rows.push_back({{}, plain->type, "as ." + plain->extensions.front() + ", for a name without an extension"});
    return rows;
}

std::vector<InputFormatRow> input_format_rows() {
    std::vector<InputFormatRow> rows;
    // A format without read help is still listed, with an empty description.
    for (const Lumo::ImageFormat* format : Lumo::image_formats())
        if (format->open_reader != nullptr) rows.push_back({format->name, format->read_help != nullptr ? format->read_help : ""});
    return rows;
}

// Filled during static initialisation, so another file's static initialiser must not count on
// finding the rows here.
const std::vector<TextFormRow> text_form_rows = {
    {{".txt"}, OutputForm::List, "the corner list, as -l writes it"},
    {{".csv"}, OutputForm::Csv, "CSV: the header x,y,score, then a line per corner"},
    {{".json"}, OutputForm::Json, "JSON: the image size, the settings and [x, y, score] per corner"},
    {{".svg"}, OutputForm::Svg, "SVG: the image, fitted to the viewer's window, with a circle on each corner (red unless --mark-colour) whose data-score attribute holds its score"},
};

namespace {

const std::size_t line_width = 79;

// The words of `text` from column `start` on, in lines of at most
// line_width characters; the lines after the first are indented by `indent`.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t start) {
    // `start` is the column the caller's text has already reached, so the first line gets no
    // indent here. Splitting on white space drops line breaks and repeated spaces in `text`; an
    // empty text gives just a newline.
    std::string out;
    std::size_t column = start;
    bool line_empty = true;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The 1 is the space before the word: at column 70 a word of 8 still fits, as 70 + 1 + 8 =
        // 79, and one of 9 moves down. A word wider than the whole line is never split; it stands
        // alone and overruns.
        if (!line_empty && column + 1 + word.size() > line_width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out + "\n";
}

std::string option_form(const OptionRow& row) {
    // Six spaces match the width of "  -x, ", so the long names line up whether or not there is a
    // letter.
    std::string form = row.letter != '\0' ? std::string("  -") + row.letter + ", " : std::string(6, ' ');
    form += std::string("--") + row.name;
    if (row.value_name != nullptr) form += std::string("=") + row.value_name;
    return form;
}

// A two-column block: each term padded to the same width, its text wrapped beside it.
std::string columns(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    // The widest term sets the column for the whole block, plus a gap of two: with a longest term
    // of 20, descriptions start at column 22 and a term of 6 gets 16 spaces. wrapped() gets that
    // width twice, as the indent and as the column already reached.
    width += 2;
    std::string out;
    for (const auto& row : rows)
        out += row.first + std::string(width - row.first.size(), ' ') + wrapped(row.second, width, width);
    return out;
}

// The installed copy of the detector's notes, found from where this program
// runs (so any prefix, the packages' included); the sources' copy for a
// program that is not installed.
std::string detector_notes() {
    const std::string in_sources = "docs/detector.md in the segcorner sources";
    char program[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return in_sources;
    std::string folder(program, static_cast<std::size_t>(length));
    // Keeps the final slash, so the relative path can be appended directly.
    folder.erase(folder.rfind('/') + 1);
    char resolved[PATH_MAX];
    const std::string notes = folder + SEGCORNER_DOCS_FROM_BINDIR + "/detector.md";
    struct stat status;
    // realpath fails when the file does not exist, which is the case for a program run outside an
    // installation; otherwise it gives an absolute path without "..", fit to show to the user.
    if (realpath(notes.c_str(), resolved) == nullptr || stat(resolved, &status) != 0) return in_sources;
    return resolved;
}

// Gives the left-hand term of an output row, indented by two: {".a", ".b"} becomes "  .a, .b".
std::string extensions_of(const std::vector<std::string>& extensions) {
    if (extensions.empty()) return "  (none)";
    std::string list;
    for (const std::string& extension : extensions) list += (list.empty() ? "  " : ", ") + extension;
    return list;
}

}  // namespace

std::string usage_lines() {
    return "Usage: segcorner [OPTION]... [INPUT [OUTPUT]]\n"
           "   or: segcorner [OPTION]... -o TEMPLATE [INPUT]...\n";
}

std::string help_text() {
    std::string text = usage_lines();
    text += wrapped(
        "Finds the corners of an image with the FAST segment test, and writes their list or the image with each "
        "corner marked.",
        0, 0);
    text += "\n";
    text += wrapped(
        "With no INPUT, or with -, the image is read from standard input; with no OUTPUT, or with -, the result goes "
        "to standard output. Options may come before or after the names; -- ends them.",
        0, 0);
    text += "\nOptions:\n";
    // Each list is collected whole before columns() sees it, as the padding depends on its longest
    // term.
    std::vector<std::pair<std::string, std::string>> options;
    for (const OptionRow& row : option_rows) options.emplace_back(option_form(row), row.help);
    text += columns(options);

    text += "\nInputs, recognised by their content whatever their names:\n";
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const InputFormatRow& row : input_format_rows()) inputs.emplace_back("  " + row.format, row.description);
    text += columns(inputs);

    text += "\n" + wrapped("Outputs, chosen by the extension of the output's name in any case (with -l or -f, "
                           "the form they name, into a name without an extension or with one of the same kind). "
                           "Marked images show the grey picture, or the colour one with -c:",
                           0, 0);
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const TextFormRow& row : text_form_rows) outputs.emplace_back(extensions_of(row.extensions), row.description);
    for (const OutputFormatRow& row : output_format_rows()) {
        // Only the row for names without an extension has an empty list, and standard output has
        // no name to choose by, so it is mentioned there.
        const std::string description = row.extensions.empty() ? row.description + "; also standard output" : row.description;
        outputs.emplace_back(extensions_of(row.extensions), description);
    }
    text += columns(outputs);

    text += "\n" + wrapped("Each failure is reported on one line \"Error: ...\" of standard error, and each "
                           "warning of a decoder on one line \"Warning: ...\" before it. With -o, the line names "
                           "the input, and the other inputs go on; when standard error is a terminal, a line shows "
                           "the progress. The exit status is 0 when every image was processed, 1 otherwise.",
                           0, 0);
    text += "\n" + wrapped("How the detector works: " + detector_notes() + ".", 0, 0);
    // Added as it stands, since wrapped() would run the example lines together.
    text +=
        "\nExamples:\n"
        "  segcorner -l photo.jpg\n"
        "  segcorner -n 12 -s photo.jpg corners.eps\n"
        "  segcorner -l -o out/%s.txt photos/*.jpg\n";
    return text;
}

std::string version_text() { return std::string("segcorner ") + segcorner_version + "\n"; }

std::string citation_text() {
    std::string text = "@software{segcorner,\n";
    text += std::string("    title   = {") + citation_title + "},\n";
    // The doubled braces make BibTeX keep the author as one name instead of splitting it into
    // first and last names.
    text += std::string("    author  = {{") + citation_author + "}},\n";
    text += std::string("    version = {") + segcorner_version + "},\n";
    text += std::string("    year    = {") + citation_year + "}\n";
    return text + "}\n";
}
