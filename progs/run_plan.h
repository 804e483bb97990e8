// The images of a run: which input goes to which output. Every refusal
// here comes before anything is read or written.
#pragma once

#include <string>
#include <vector>

#include "progs/image_job.h"
#include "progs/usage_error.h"

// The name "-" is standard input or output, as is a name left out.
// Without a template: at most an input and an output, as in `segcorner
// [INPUT [OUTPUT]]`. With one (-o), every name is an input and `%s` in the
// template stands for the input's file name without directory and
// extension, `%e` for its extension without the dot (`%%` for a percent
// sign). Throws UsageError for more than two names without a template, for
// an output that is its input (by any path or link), for a template that is
// not well formed, for one whose folders do not exist, and for one that
// would write the same file twice or over one of the inputs (every clash in
// one message).
std::vector<Task> plan_tasks(const std::vector<std::string>& names, const std::string* output_template);
