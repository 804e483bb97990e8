// The tool's default -j follows the processors it may run on: a batch under
// `taskset` with two processors starts at most two workers beyond the
// threads of a run with -j 1, while -j asks for more and gets them. The threads are counted
// in /proc/PID/task while the batch runs, so a count can miss a thread but
// never see one too many.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const taskset = "/usr/bin/taskset";

// A folder of `count` inputs (links to one sample) and an output folder.
class Batch {
public:
    explicit Batch(int count) {
        char name[] = "/tmp/tool-affinity.XXXXXX";
        folder = mkdtemp(name);
        fs::create_directory(folder + "/out");
        for (int i = 0; i < count; ++i) {
            const std::string input = folder + "/in" + std::to_string(i) + ".jpg";
            fs::create_symlink(std::string(SOURCE_DIR) + "/samples/rocket.jpg", input);
            inputs.push_back(input);
        }
    }
    ~Batch() { fs::remove_all(folder); }
    std::string folder;
    std::vector<std::string> inputs;
};

struct ToolRun {
    int status = -1;
    int most_threads = 0;
};

// Runs `argv` and counts its threads until it ends.
ToolRun run_counting_threads(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    ToolRun run;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return run;
        }
        std::error_code error;
        int threads = 0;
        for (fs::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) ++threads;
        run.most_threads = std::max(run.most_threads, threads);
    }
}

TEST(ToolAffinity, DefaultJobsUnderTasksetOfTwoProcessors) {
    if (access(taskset, X_OK) != 0) GTEST_SKIP() << "no " << taskset;
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 4) GTEST_SKIP() << "needs four processors";
    std::string two;
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) two += (kept++ ? "," : "") + std::to_string(cpu);

    const Batch batch(64);
    std::vector<std::string> by_default = {taskset, "-c", two, SEGCORNER_BINARY, "-l", "-o",
                                           batch.folder + "/out/%s.txt"};
    by_default.insert(by_default.end(), batch.inputs.begin(), batch.inputs.end());
    const auto with_jobs = [&](const char* jobs) {
        std::vector<std::string> argv = by_default;
        argv.insert(argv.begin() + 4, {"-j", jobs});
        return argv;
    };
    // The main thread and the tool's own (such as its signal watcher).
    const ToolRun alone = run_counting_threads(with_jobs("1"));
    EXPECT_EQ(alone.status, 0);
    const ToolRun run = run_counting_threads(by_default);
    EXPECT_EQ(run.status, 0);
    EXPECT_LE(run.most_threads, alone.most_threads + 2) << "two workers at most";
    EXPECT_TRUE(fs::exists(batch.folder + "/out/in63.txt"));

    // The count does see workers: -j 8 starts eight.
    const ToolRun many = run_counting_threads(with_jobs("8"));
    EXPECT_EQ(many.status, 0);
    EXPECT_GT(many.most_threads, alone.most_threads + 2);
}

}  // namespace
