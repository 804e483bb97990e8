/*
 * Turns options from the command line into settings of a CommandLine. Each table row pairs its
 * help text with a lambda that receives the option as spelled and its value, if it takes one, and
 * stores the result. A bad value leaves as a UsageError that starts with that spelling, so the
 * message shows -t or --threshold as the user wrote it. Handlers overwrite what an earlier use
 * stored, so the last use of an option decides.
 */
#include "progs/option_table.h"

#include <charconv>
#include <climits>

#include "lumo/io/image_save.h"
#include "progs/mark_style.h"
#include "progs/usage_error.h"

// Parses in long long, so that a value beyond int can still be compared with the bounds. One
// leading plus is skipped by hand: "+5" gives 5, while "+-5" and a lone "+" keep their plus, which
// from_chars refuses. Leading spaces are refused too.
int integer_value(const OptionUse& use, long long low, long long high) {
    const std::string& text = use.value;
    // from_chars takes a minus sign but not a plus.
    const std::size_t start = text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0;
    long long value = 0;
    const auto parsed = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // On overflow from_chars still moves ptr past all the digits, so 99999999999999999999 counts
    // as whole and gets the range message below. "12x" stops at the x and an empty value is
    // invalid_argument, so both get the message about a decimal integer.
    const bool whole = parsed.ec != std::errc::invalid_argument && parsed.ptr == text.data() + text.size();
    if (!whole) throw UsageError{use.spelling + " takes a decimal integer, not '" + text + "'"};
    // An overflow leaves value at 0, which lies within the bounds of options such as the
    // threshold, so the error code has to be tested beside the bounds.
    if (parsed.ec == std::errc::result_out_of_range || value < low || value > high)
        throw UsageError{use.spelling + " takes an integer from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'"};
    // Lossless only while low and high themselves fit in an int, so a row must not pass wider
    // bounds.
    return static_cast<int>(value);
}

// The help text shows the rows in this order.
const std::vector<OptionRow> option_rows = {
    {'l', "list", nullptr,
     "Write the corner list, one \"x y\" line per corner, instead of the image with the corners marked.",
     [](CommandLine& line, const OptionUse& use) {
         // Tells check_name that the form was asked for, so that an output name of another kind is
         // refused.
         line.detection.form_given = true;
         line.detection.form_option = use.spelling;
         line.detection.form = OutputForm::List;
     }},
    {'f', "format", "FORMAT",
     "Write FORMAT: list, csv, json or svg, or an image format named by its extension (ppm, png, jpg, ...), to a "
     "name without an extension or with one of the same kind.",
     [](CommandLine& line, const OptionUse& use) {
         DetectionSettings& detection = line.detection;
         detection.form_given = true;
         detection.form_option = use.spelling + " " + use.value;
         // Drops the format of an earlier -f, so that "-f png -f csv" leaves none behind when the
         // text form returns early below.
         detection.image_format.clear();
         if (output_form_from_name(use.value, detection.form)) return;
         if (Lumo::written_format_for_extension(use.value) == nullptr)
             throw UsageError{use.spelling + " takes list, csv, json, svg or an image format, not '" + use.value +
                              "'"};
         detection.form = OutputForm::MarkedImage;
         // Set only after the format table knows the name, and kept in the user's own spelling.
         detection.image_format = use.value;
     }},
    {'S', "scores", nullptr, "Add each corner's score to the list, as a third column \"x y score\".",
     [](CommandLine& line, const OptionUse&) { line.detection.scores = true; }},
    {'k', "max-corners", "K", "Keep the K highest-scoring corners, 1 to 2147483647 (with --grid: of each cell).",
     [](CommandLine& line, const OptionUse& use) { line.detection.max_corners = integer_value(use, 1, INT_MAX); }},
    {'\0', "grid", "S",
     "Keep the highest-scoring corner (with -k: the K highest) of each S x S cell of a grid from (0, 0), S from 1 "
     "to 2147483647.",
     [](CommandLine& line, const OptionUse& use) { line.detection.grid = integer_value(use, 1, INT_MAX); }},
    {'c', "colour", nullptr, "Mark the corners on the colour picture instead of its grey copy (also spelled --color).",
     [](CommandLine& line, const OptionUse&) { line.detection.colour = true; }},
    {'\0', "mark-colour", "COLOUR",
     "Draw the marks in COLOUR (also --mark-color): red (the default), green, blue, yellow, cyan, magenta, orange, "
     "white, black, or #rrggbb.",
     [](CommandLine& line, const OptionUse& use) {
         if (!parse_mark_colour(use.value, line.detection.marks.colour))
             throw UsageError{use.spelling + " takes a colour name (" + mark_colour_names() + ") or #rrggbb, not '" +
                              use.value + "'"};
     }},
    {'\0', "mark-size", "N",
     "Size of the marks, 1 to 64: the arm of each plus sign of an image (default 1; 8 and more thicken it), the "
     "radius of each circle of the EPS (default 3) and of the SVG (default 3 for each 1024 pixels of the longer "
     "side).",
     [](CommandLine& line, const OptionUse& use) {
         line.detection.marks.size = integer_value(use, smallest_mark_size, largest_mark_size);
     }},
    {'t', "threshold", "N",
     "Brightness threshold: a circle pixel counts when it is brighter than the centre plus N or darker than the "
     "centre minus N (default 20).",
     [](CommandLine& line, const OptionUse& use) { line.detection.threshold = integer_value(use, INT_MIN, INT_MAX); }},
    {'n', "arc", "N", "Arc length: N contiguous pixels of the 16-pixel circle make a corner, 7 to 12 (default 9).",
     [](CommandLine& line, const OptionUse& use) { line.detection.arc = integer_value(use, 7, 12); }},
    {'s', "nonmax", nullptr, "Non-maximal suppression: keep only the corners that no neighbouring corner outscores.",
     [](CommandLine& line, const OptionUse&) { line.detection.suppression = true; }},
    {'o', "output", "TEMPLATE",
     "Process every name as an input and write each result to TEMPLATE, where %s stands for the input's file name "
     "without directory and extension, %e for its extension (%% for a percent sign).",
     [](CommandLine& line, const OptionUse& use) {
         // With the empty value refused here, has_template set by this row implies a template that
         // is not empty. The % sequences are not examined at this point.
         if (use.value.empty()) throw UsageError{use.spelling + " takes a file name template, not ''"};
         line.has_template = true;
         line.output_template = use.value;
     }},
    {'j', "jobs", "N", "Use N threads, 1 to 1024: with -o, N images at once; for one image, N threads on it (default: one per "
     "processor the run may use).",
     [](CommandLine& line, const OptionUse& use) { line.jobs = static_cast<unsigned>(integer_value(use, 1, 1024)); }},
    {'q', "quiet", nullptr, "Show no warnings and no progress line.",
     [](CommandLine& line, const OptionUse&) { line.quiet = true; }},
    {'\0', "strict", nullptr, "Fail an image on any warning of its decoder, as on an error.",
     [](CommandLine& line, const OptionUse&) { line.detection.strict = true; }},
    {'h', "help", nullptr, "Show this help and exit.",
     [](CommandLine& line, const OptionUse&) { line.action = Action::help; }},
    {'\0', "version", nullptr, "Show the version and exit.",
     [](CommandLine& line, const OptionUse&) { line.action = Action::version; }},
    {'b', "bibliography", nullptr, "Show the BibTeX entry for citing segcorner and exit.",
     [](CommandLine& line, const OptionUse&) { line.action = Action::bibliography; }},
};
