// The processors a process may use: its CPU affinity, lowered by a cgroup
// CPU quota read from imitation /proc and /sys trees; and the band
// pipeline's default under an affinity of two processors starts at most two
// threads besides the caller.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumo/pipeline/band_pipeline.h"
#include "lumo/processor_count.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder standing for "/", removed at the end.
class FakeRoot {
public:
    FakeRoot() {
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/processor-count.XXXXXX";
        // Copies the name out of the local array, which ends with the constructor.
        root = mkdtemp(name);
    }
    ~FakeRoot() { fs::remove_all(root); }
    // The path must be relative. Joining a path that starts with "/" would discard root and name
    // the real system file instead.
    void write(const std::string& path, const std::string& text) const {
        fs::create_directories((fs::path(root) / path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the quota is read.
        std::ofstream(fs::path(root) / path) << text;
    }
    std::string root;
};

// The fourth field is the group the mount shows as its top, the fifth is the mount point. The
// optional "shared:4" shifts what follows, so the file system type has to be found from the lone
// dash.
const char* const v2_mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
// The memory hierarchy comes first and only the second line has an optional field, so the right
// mount must be picked by its controller list, not by position.
const char* const v1_mounts =
    "25 23 0:22 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
    "26 23 0:23 / /sys/fs/cgroup/cpu,cpuacct rw shared:9 - cgroup cgroup rw,cpu,cpuacct\n";

// A quota is time divided by period, rounded up: 150000 / 100000 gives 2, and 20000 / 100000 gives
// 1. The tightest group on the way up counts: with 8 processors for a/b and 3 for a, the answer is
// 3. When the mount's root is the group itself, that part of the path is dropped and cpu.max lies
// directly in the mount point. The \040 in a mount point is an octal escape for a space.
TEST(ProcessorCount, CgroupQuotas) {
    struct File {
        const char* path;
        const char* text;
    };
    struct Case {
        const char* what;
        // Zero means that no quota was found, including files that are absent or cannot be parsed.
        int processors;
        std::vector<File> files;
    } cases[] = {
        {"no cgroup files", 0, {}},
        {"v2 without a quota", 0,
         {{"proc/self/cgroup", "0::/user.slice/job\n"},
          {"proc/self/mountinfo", v2_mount},
          {"sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"}}},
        {"v2 quota rounded up", 2,
         {{"proc/self/cgroup", "0::/job\n"},
          {"proc/self/mountinfo", v2_mount},
          {"sys/fs/cgroup/job/cpu.max", "150000 100000\n"}}},
        {"v2 quota below one processor", 1,
         {{"proc/self/cgroup", "0::/job\n"},
          {"proc/self/mountinfo", v2_mount},
          {"sys/fs/cgroup/job/cpu.max", "20000 100000\n"}}},
        {"v2 quota of a parent group", 3,
         {{"proc/self/cgroup", "0::/a/b/c\n"},
          {"proc/self/mountinfo", v2_mount},
          {"sys/fs/cgroup/a/b/c/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"},
          {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"}}},
        {"v2 group tighter than its parent", 2,
         {{"proc/self/cgroup", "0::/a/b\n"},
          {"proc/self/mountinfo", v2_mount},
          {"sys/fs/cgroup/a/b/cpu.max", "200000 100000\n"},
          {"sys/fs/cgroup/a/cpu.max", "600000 100000\n"}}},
        {"v2 in a container: the mount's root is the group", 4,
         {{"proc/self/cgroup", "0::/docker/abc\n"},
          {"proc/self/mountinfo", "30 23 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
          {"sys/fs/cgroup/cpu.max", "400000 100000\n"}}},
        {"v2 mount point with a space", 5,
         {{"proc/self/cgroup", "0::/job\n"},
          {"proc/self/mountinfo", "30 23 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n"},
          {"cg root/job/cpu.max", "500000 100000\n"}}},
        {"v1 without a quota", 0,
         {{"proc/self/cgroup", "4:memory:/job\n3:cpu,cpuacct:/job\n0::/\n"},
          {"proc/self/mountinfo", v1_mounts},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}}},
        {"v1 quota", 3,
         {{"proc/self/cgroup", "4:memory:/job\n3:cpu,cpuacct:/job\n0::/\n"},
          {"proc/self/mountinfo", v1_mounts},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}}},
        {"v1 quota on the memory controller only is no CPU quota", 0,
         {{"proc/self/cgroup", "4:memory:/job\n"},
          {"proc/self/mountinfo", v1_mounts},
          {"sys/fs/cgroup/memory/job/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/memory/job/cpu.cfs_period_us", "100000\n"}}},
        {"unreadable quota", 0,
         {{"proc/self/cgroup", "0::/job\n"},
          {"proc/self/mountinfo", v2_mount},
          {"sys/fs/cgroup/job/cpu.max", "lots 0\n"}}},
        {"garbled cgroup lines", 0,
         {{"proc/self/cgroup", "nonsense\n0::relative\n"}, {"proc/self/mountinfo", "short line\n"}}},
    };
    for (const Case& c : cases) {
        // A new tree for each case, removed at the end of the pass, keeps the files of one case
        // from being found by the next.
        const FakeRoot fake;
        for (const File& file : c.files) fake.write(file.path, file.text);
        EXPECT_EQ(Lumo::Internal::cgroup_processor_quota(fake.root), c.processors) << c.what;
    }
}

// Rows of nothing but the same grey.
class FlatSource : public Lumo::RowSource {
public:
    int x_size() const override { return 512; }
    // In bands of 16 rows this makes 256 bands, which gives the sink many moments to count
    // threads.
    int y_size() const override { return 4096; }
    int channels() const override { return 1; }
    bool is_2_byte() const override { return false; }
    void read_pixel_lines(unsigned char* data, unsigned long rows) override {
        // The 512 must agree with x_size() times channels(), as the caller's buffer is sized in
        // rows.
        std::fill(data, data + rows * 512, static_cast<unsigned char>(100));
    }
    void read_pixel_lines(unsigned short* data, unsigned long rows) override {
        // Multiplying by 257 repeats the byte, 0x64 becoming 0x6464, which is the same grey in 16
        // bits.
        std::fill(data, data + rows * 512, static_cast<unsigned short>(100 * 257));
    }
};

// Linux lists one folder per thread of the process here, so the result includes the calling
// thread.
int thread_count() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Notes the most threads the process had while bands were prepared.
class ThreadCountingSink : public Lumo::BandSink {
public:
    void prepare(const Lumo::Band&, Lumo::ByteBuffer&) override {
        const int now = thread_count();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen
        // and the condition is tested again: with now 5 and seen 3, if another thread stores 6
        // first, seen becomes 6 and the loop ends without overwriting it.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
    }
    void deliver(const Lumo::Band&, Lumo::ByteBuffer&) override {}
    std::atomic<int> most{0};
};

// Runs the whole pipeline once and returns the highest count seen. That count covers all threads
// of the process, including those that existed before, so callers compare it with an earlier
// thread_count(). Zero threads leaves the number to the pipeline.
int most_threads_of_a_run(int threads) {
    FlatSource source;
    ThreadCountingSink sink;
    Lumo::PipelineSettings settings;
    settings.threads = threads;
    settings.band_rows = 16;
    Lumo::run_band_pipeline(source, sink, settings);
    return sink.most.load();
}

// Like `taskset -c A,B`: this process may run on two processors only.
TEST(ProcessorCount, AnAffinityOfTwoProcessorsStartsAtMostTwoThreads) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // With two processors or fewer, the narrowing below would change nothing and prove nothing.
    if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "needs three processors";
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two processors from the allowed set, since processors 0 and 1 may not be
    // among them.
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two), ++kept;
    // Applies to the calling thread, and threads it starts later inherit it, so this has to come
    // before the pipeline runs.
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);

    const int quota = Lumo::Internal::cgroup_processor_quota("/");
    // A real quota on the machine running the test may be tighter still: a quota of 1 gives 1,
    // while 4 or none gives 2.
    EXPECT_EQ(Lumo::processor_count(), quota > 0 ? std::min(2, quota) : 2);
    const int before = thread_count();
    // This thread and at most two workers; the pool parks no more after.
    EXPECT_LE(most_threads_of_a_run(0), before + 2);
    EXPECT_LE(thread_count(), before + 2);
    // Threads asked for by number are still started: the count above sees
    // workers when there are more.
    EXPECT_GT(most_threads_of_a_run(6), before + 2);
    // Gives later tests in this process their processors back. The checks since the change are
    // EXPECTs, which do not return early and so cannot skip this line.
    sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace
