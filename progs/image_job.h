// The work on one image: read it, find its corners, write the result.
#pragma once

#include <string>
#include <vector>

#include "progs/mark_style.h"
#include "progs/output_form.h"

// How corners are found and what is written.
struct DetectionSettings {
    int threshold = 20;
    int arc = 9;  // n: the contiguous pixels of the circle that make a corner
    bool suppression = false;
    bool strict = false;  // a decoder warning fails the image
    // -l or -f: the form of every output; otherwise each output's extension.
    bool form_given = false;
    std::string form_option;  // the option that gave the form, as written: "-l", "-f png"
    OutputForm form = OutputForm::MarkedImage;
    std::string image_format;  // -f naming an image format: its extension
    bool scores = false;       // -S: a score column in the list
    bool colour = false;       // -c: marks on the colour picture
    MarkStyle marks;           // --mark-colour, --mark-size
    int max_corners = 0;       // -k; 0: all
    int grid = 0;              // --grid; 0: none
    int image_threads = 0;     // threads for one image; 0: one per processor
};

// One image of a run. An empty name is standard input or standard output.
struct Task {
    std::string input;
    std::string output;
};

// What became of one image: the decoder's warnings, in order, and the error
// that stopped it, if any, as the library gave them (without "Warning: " or
// "Error: ").
struct JobReport {
    std::vector<std::string> warnings;
    bool failed = false;
    bool input_failed = false;  // the error is one of reading the input
    std::string error;
};

// The form an image's output takes: that of -l or -f, or else the one its
// name's extension chooses.
OutputForm output_form_of(const DetectionSettings& settings, const Task& task);

// Never throws: every failure is in the report, and a named output is either
// replaced whole or left as it was.
JobReport run_image_job(const DetectionSettings& settings, const Task& task);
