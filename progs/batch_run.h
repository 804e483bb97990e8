// Running the images of a run, several at once, and reporting what became
// of each on standard error in the order of the tasks, whatever the number
// of threads: the outputs and the messages are the same for any -j.
#pragma once

#include <vector>

#include "progs/image_job.h"

struct ReportStyle {
    bool quiet = false;        // no warnings, no progress line
    bool name_inputs = false;  // "Error: NAME: ..." rather than "Error: ..."
};

// Runs the tasks on up to `jobs` threads; true when none failed.
bool run_tasks(const DetectionSettings& settings, const std::vector<Task>& tasks, unsigned jobs,
               const ReportStyle& style);
