// The forms of the tool's output beside the marked image (raster or EPS,
// whose format lumo's format table picks by the name): the corner list, CSV,
// JSON and the SVG overlay, chosen by -f/--format or by the output's
// extension.
#pragma once

#include <string>

enum class OutputForm { MarkedImage, List, Csv, Json, Svg };

// The form a -f value names: "list", "csv", "json" or "svg", in any case.
// False for any other name, which may still name an image format.
bool output_form_from_name(const std::string& name, OutputForm& form);

// The form the extension of an output file name selects: .csv, .json or
// .svg, in any case, after the last dot of the whole name (as for the image
// formats); MarkedImage for every other name.
OutputForm output_form_from_filename(const std::string& name);
