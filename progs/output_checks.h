// The refusals of a run's outputs before anything is read: a name whose
// extension no writer takes or that names another kind of output than the
// one asked for, a marked image bound for a terminal, and standard input
// that is a terminal.
#pragma once

#include <vector>

#include "progs/image_job.h"
#include "progs/usage_error.h"

// Throws UsageError for the first task that cannot run as asked.
void refuse_unsuitable_tasks(const DetectionSettings& settings, const std::vector<Task>& tasks);
