// segcorner: finds corners in images with the segment test and writes
// either their list or the image with the corners marked.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <new>
#include <thread>

#include "lumo/processor_count.h"
#include "progs/batch_run.h"
#include "progs/command_line.h"
#include "progs/help_text.h"
#include "progs/message_line.h"
#include "progs/output_checks.h"
#include "progs/run_plan.h"
#include "progs/temporary_files.h"

namespace {

// Texts for standard output: a failed write (a full disk, a closed pipe) is a failed run.
int print(const std::string& text) {
    std::cout << text << std::flush;
    if (std::cout) return 0;
    std::cerr << error_line(std::string("Error writing standard output: ") + std::strerror(errno ? errno : EIO))
              << std::endl;
    return 1;
}

unsigned default_jobs() {
    return static_cast<unsigned>(Lumo::processor_count());
}

bool writes_named_files(const std::vector<Task>& tasks) {
    for (const Task& task : tasks)
        if (!task.output.empty()) return true;
    return false;
}

int run(int argc, char** argv) {
    CommandLine line;
    std::vector<Task> tasks;
    try {
        line = parse_command_line(argc, argv);
        if (line.action == Action::run) {
            tasks = plan_tasks(line.names, line.has_template ? &line.output_template : nullptr);
            refuse_unsuitable_tasks(line.detection, tasks);
            // -j is the threads of the run: shared among the images of a batch,
            // all for one image.
            line.detection.image_threads = tasks.size() > 1 ? 1 : static_cast<int>(line.jobs);
        }
    } catch (const UsageError& error) {
        std::cerr << error_line(error.message) << '\n';
        if (error.show_usage) std::cerr << usage_lines();
        std::cerr << help_hint_line << std::endl;
        return 1;
    }
    switch (line.action) {
        case Action::help: return print(help_text());
        case Action::version: return print(version_text());
        case Action::bibliography: return print(citation_text());
        case Action::run: break;
    }

    // Before any other thread starts, so that every thread leaves the signals to the watcher.
    if (writes_named_files(tasks)) temporary_files::watch_for_interruption();
    ReportStyle style;
    style.quiet = line.quiet;
    style.name_inputs = line.has_template;
    const unsigned jobs = line.jobs != 0 ? line.jobs : default_jobs();
    return run_tasks(line.detection, tasks, jobs, style) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios_base::sync_with_stdio(false);
    // Past a file-size limit (ulimit -f) a write then fails and is reported,
    // with the old file kept, instead of the signal ending the run.
    signal(SIGXFSZ, SIG_IGN);
    // Each image's failures are reported by the run; this is for the run's own
    // bookkeeping running out of memory.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << error_line("Out of memory.") << std::endl;
    } catch (const std::exception& error) {
        std::cerr << error_line(error.what()) << std::endl;
    }
    return 1;
}
