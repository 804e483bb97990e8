#include "progs/batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "progs/message_line.h"
#include "progs/progress_line.h"

namespace {

class Reporter {
public:
    Reporter(const ReportStyle& report_style, std::size_t total)
        : style(report_style), progress(total, !style.quiet && total > 1 && isatty(STDERR_FILENO)) {}

    // Prints the report of `task`; false when it failed.
    bool report(const Task& task, const JobReport& job) {
        const std::string shown = task.input.empty() ? std::string("standard input") : task.input;
        const std::string prefix = style.name_inputs ? shown + ": " : "";
        if (!style.quiet)
            for (const std::string& warning : job.warnings) progress.print(warning_line(prefix + warning));
        // A failure to read a named file names it in the one-image form too.
        const bool name_input = prefix.empty() && job.input_failed && !task.input.empty();
        if (job.failed) progress.print(error_line((name_input ? shown + ": " : prefix) + job.error));
        return !job.failed;
    }

    void update(std::size_t done) { progress.update(done); }

private:
    ReportStyle style;
    ProgressLine progress;
};

bool run_in_turn(const DetectionSettings& settings, const std::vector<Task>& tasks, Reporter& reporter) {
    bool all_done = true;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        all_done = reporter.report(tasks[i], run_image_job(settings, tasks[i])) && all_done;
        reporter.update(i + 1);
    }
    return all_done;
}

// Workers take the tasks in order and leave their reports; this thread
// prints each report as soon as those of all earlier tasks are printed.
class Pool {
public:
    Pool(const DetectionSettings& detection, const std::vector<Task>& all_tasks)
        : settings(detection), tasks(all_tasks), reports(all_tasks.size()) {}

    ~Pool() {
        for (std::thread& worker : workers) worker.join();
    }

    // Starts up to `count` workers; returns how many started.
    std::size_t start(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            try {
                workers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // fewer threads than asked: the others do the work
            }
        }
        return workers.size();
    }

    bool report_all(Reporter& reporter) {
        bool all_done = true;
        std::unique_lock<std::mutex> lock(mutex);
        for (std::size_t next = 0; next < tasks.size();) {
            // Woken by every finished task, and at least ten times a second for the progress line.
            finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return reports[next].has_value(); });
            while (next < tasks.size() && reports[next].has_value()) {
                const JobReport job = std::move(*reports[next]);
                reports[next].reset();
                lock.unlock();
                all_done = reporter.report(tasks[next], job) && all_done;
                lock.lock();
                ++next;
            }
            const std::size_t done = done_count;
            lock.unlock();
            reporter.update(done);
            lock.lock();
        }
        return all_done;
    }

private:
    void work() {
        for (std::size_t i; (i = next_task++) < tasks.size();) {
            JobReport job = run_image_job(settings, tasks[i]);
            const std::lock_guard<std::mutex> hold(mutex);
            reports[i] = std::move(job);
            ++done_count;
            finished.notify_one();
        }
    }

    const DetectionSettings& settings;
    const std::vector<Task>& tasks;
    std::vector<std::optional<JobReport>> reports;
    std::atomic<std::size_t> next_task{0};
    std::size_t done_count = 0;
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> workers;
};

}  // namespace

bool run_tasks(const DetectionSettings& settings, const std::vector<Task>& tasks, unsigned jobs,
               const ReportStyle& style) {
    Reporter reporter(style, tasks.size());
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobs, tasks.size()));
    if (threads > 1) {
        Pool pool(settings, tasks);
        if (pool.start(threads) > 0) return pool.report_all(reporter);
    }
    return run_in_turn(settings, tasks, reporter);
}
