// The forms of the tool's output beside the marked image (raster or EPS,
// whose format lumo's format table picks by the name): the corner list, CSV,
// JSON and the SVG overlay, chosen by -l, -f/--format or by the output's
// extension.
#pragma once

#include <string>
#include <vector>

enum class OutputForm { MarkedImage, List, Csv, Json, Svg };

// What an output shows, as far as its name's extension goes: a name whose
// extension names one kind is not given a form of another.
enum class OutputKind { CornerText, Overlay, MarkedImage };

// The form a -f value names: "list", "csv", "json" or "svg", in any case.
// False for any other name, which may still name an image format.
bool output_form_from_name(const std::string& name, OutputForm& form);

// The form the extension of an output file name selects: .txt (the list),
// .csv, .json or .svg, in any case, after the last dot of the name's last
// part (as for the image formats); MarkedImage for every other name.
OutputForm output_form_from_filename(const std::string& name);

OutputKind kind_of(OutputForm form);

// The kind of output the extension of `name` names: a text form's, the
// SVG's or an image format's of the format table. False for a name without
// an extension and for an extension that names nothing.
bool kind_named_by_extension(const std::string& name, OutputKind& kind);

// "the corner list", "an SVG overlay", "a marked image".
std::string kind_description(OutputKind kind);

// The extensions, with their dots, that name `kind`, in table order.
std::vector<std::string> extensions_of_kind(OutputKind kind);
