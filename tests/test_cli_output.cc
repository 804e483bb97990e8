// How the tool writes its outputs: a named regular file is replaced whole or
// not at all, keeping its mode and links; other outputs are written
// directly; a full disk or an interrupted run leaves the old file and no
// temporary file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/cli.h"

using namespace test_support;

namespace {

class CliOutput : public ScratchDirTest {};

mode_t mode_of(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool is_link(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(CliOutput, ReplacementKeepsModeAndLinks) {
    const std::string list = expected_corners(sample_pgm);
    write_file(path("kept.txt"), "old");
    chmod(path("kept.txt").c_str(), 0640);
    mkdir(path("sub").c_str(), 0755);
    write_file(path("sub/target.txt"), "old");
    symlink("sub/target.txt", path("link.txt").c_str());
    symlink("sub/made.txt", path("dangling.txt").c_str());

    for (const char* name : {"kept.txt", "link.txt", "dangling.txt", "new.txt"}) {
        ChildProcess run({SEGCORNER_BINARY, "-l", sample_pgm, path(name)}, {}, [] { umask(027); });
        const ChildResult r = run.wait();
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    }
    EXPECT_EQ(read_file(path("kept.txt")), list);
    EXPECT_EQ(mode_of(path("kept.txt")), 0640u);
    EXPECT_TRUE(is_link(path("link.txt")));
    EXPECT_EQ(read_file(path("sub/target.txt")), list);
    EXPECT_TRUE(is_link(path("dangling.txt")));
    EXPECT_EQ(read_file(path("sub/made.txt")), list);
    EXPECT_EQ(mode_of(path("new.txt")), 0640u);  // 0666 less the umask, as a plain open would give
    EXPECT_EQ(read_file(path("new.txt")), list);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"dangling.txt", "kept.txt", "link.txt", "new.txt", "sub"}));
    EXPECT_EQ(files_in(path("sub")), (std::set<std::string>{"made.txt", "target.txt"}));
}

// New content never inherits the set-user-ID or set-group-ID bit of the
// file it replaces; every other bit stays.
TEST_F(CliOutput, ReplacementDropsSetIdBits) {
    const std::pair<mode_t, mode_t> cases[] = {
        {04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 01644}, {0600, 0600},
    };
    for (const auto& c : cases) {
        write_file(path("out.txt"), "old");
        ASSERT_EQ(chmod(path("out.txt").c_str(), c.first), 0);
        if (mode_of(path("out.txt")) != c.first) {
            ADD_FAILURE() << "this file system does not keep mode " << std::oct << c.first;
            continue;
        }
        const ProcessResult r = segcorner({"-l", sample_pgm, path("out.txt")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(path("out.txt")), expected_corners(sample_pgm));
        EXPECT_EQ(mode_of(path("out.txt")), c.second) << std::oct << c.first;
    }
}

// A file its user may not write stays as it is, although its directory would allow replacing it.
TEST_F(CliOutput, ReadOnlyFileIsRefused) {
    chmod(dir.c_str(), 0777);
    write_file(path("locked.txt"), "old");
    chmod(path("locked.txt").c_str(), 0444);
    ChildProcess run({SEGCORNER_BINARY, "-l", sample_pgm, path("locked.txt")}, {}, [] {
        // As root every file is writable: run as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    });
    const ChildResult r = run.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Opening file: " + path("locked.txt") + " (for writing): Permission denied\n");
    EXPECT_EQ(read_file(path("locked.txt")), "old");
    EXPECT_EQ(files_in(dir), std::set<std::string>{"locked.txt"});
}

TEST_F(CliOutput, OtherOutputsAreWrittenDirectly) {
    EXPECT_EQ(segcorner({"-l", sample_pgm, "/dev/null"}).status, 0);

    const ProcessResult full = segcorner({"-l", sample_pgm, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Error: Error writing /dev/full: No space left on device\n");

    // A pipe gets the bytes as they come, with no temporary file beside it.
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    const ProcessResult piped = segcorner({"-l", sample_pgm, fifo});
    reader.join();
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(received, expected_corners(sample_pgm));
    EXPECT_EQ(files_in(dir), std::set<std::string>{"fifo"});
}

// A tmpfs of 64 KiB, mounted for the test and gone with it.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& where) : dir(where) {
        mkdir(dir.c_str(), 0755);
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted) umount(dir.c_str());
    }
    std::string dir;
    bool mounted = false;
};

// The marked PPM of the sample is 820 kB: the write fails part way.
void expect_failed_write_leaves_old_file(const std::string& folder, const std::function<void()>& in_child,
                                         const std::string& reason) {
    const std::string out = folder + "/out.ppm";
    write_file(out, "old bytes");
    ChildProcess run({SEGCORNER_BINARY, sample_pgm, out}, {}, in_child);
    const ChildResult r = run.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Error writing " + out + ": " + reason + "\n");
    EXPECT_EQ(read_file(out), "old bytes");
    EXPECT_EQ(files_in(folder), std::set<std::string>{"out.ppm"});
}

TEST_F(CliOutput, FullDiskLeavesTheOldFile) {
    const SmallDisk disk(path("small"));
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN): the full-disk case is not run";
    expect_failed_write_leaves_old_file(disk.dir, {}, "No space left on device");
}

TEST_F(CliOutput, FileSizeLimitLeavesTheOldFile) {
    const auto limit = [] {
        const rlimit small = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    expect_failed_write_leaves_old_file(dir, limit, "File too large");
}

// Environment that preloads tests/support/write_pause.cc: the writes stop
// for good after `bytes` bytes, and `marker` is created then.
std::vector<std::string> pause_after(long long bytes, const std::string& marker) {
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + options;
    return {"LD_PRELOAD=" + std::string(WRITE_PAUSE_LIBRARY), "SEGCORNER_TEST_PAUSE_AFTER=" + std::to_string(bytes),
            "SEGCORNER_TEST_PAUSE_MARKER=" + marker, asan};
}

bool wait_for_file(const std::string& name) {
    for (int i = 0; i < 2000 && !exists(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return exists(name);
}

bool temporary_file_in(const std::string& folder) {
    for (const std::string& name : files_in(folder))
        if (name[0] == '.') return true;
    return false;
}

// Whether the file system of `folder` makes files without a name (O_TMPFILE):
// the tool's outputs are then invisible until complete.
bool makes_unnamed_files(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

TEST_F(CliOutput, InterruptedWriteLeavesNoPartialFile) {
    mkdir(path("out").c_str(), 0755);
    const std::string marked = segcorner({sample_pgm}).out;
    ASSERT_GT(marked.size(), 800000u);
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        inputs.push_back(path("in" + std::to_string(i) + ".pgm"));
        write_file(inputs.back(), read_file(sample_pgm));
    }
    struct Case {
        const char* what;
        int signal_number;
        bool batch;
        std::vector<std::string> args;
    } cases[] = {
        {"one image, SIGTERM", SIGTERM, false, {sample_pgm, path("out/in0.ppm")}},
        {"one image, SIGINT", SIGINT, false, {sample_pgm, path("out/in0.ppm")}},
        {"six images on four threads, SIGTERM", SIGTERM, true, {"-j", "4", "-o", path("out/%s.ppm")}},
        {"six images on one thread, SIGINT", SIGINT, true, {"-j", "1", "-o", path("out/%s.ppm")}},
        // Not seen by the tool: only a file without a name leaves nothing.
        {"one image, SIGKILL", SIGKILL, false, {sample_pgm, path("out/in0.ppm")}},
        {"six images on four threads, SIGKILL", SIGKILL, true, {"-j", "4", "-o", path("out/%s.ppm")}},
    };
    const bool unnamed = makes_unnamed_files(path("out"));
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.batch) c.args.insert(c.args.end(), inputs.begin(), inputs.end());
        c.args.insert(c.args.begin(), SEGCORNER_BINARY);
        write_file(path("out/in0.ppm"), "old bytes");
        const std::string marker = path("paused");
        unlink(marker.c_str());

        // Stopped half way through an image; in a batch, after two and a
        // half images' worth of bytes, with some images in place.
        ChildProcess run(c.args, pause_after(c.batch ? 2050000 : 400000, marker));
        ASSERT_TRUE(wait_for_file(marker));
        // Nothing is seen of a write in progress where the file system allows;
        // on four threads another image may be between the link of its
        // complete file and the rename over its name at that moment.
        const bool others_commit = c.batch && c.args[2] == "4";
        if (!others_commit) {
            EXPECT_EQ(temporary_file_in(path("out")), !unnamed);
        }
        run.send(c.signal_number);
        const ChildResult r = run.wait();
        EXPECT_EQ(r.signal, c.signal_number) << r.err;

        if (unnamed || c.signal_number != SIGKILL) {
            EXPECT_FALSE(temporary_file_in(path("out")));
        }
        for (const std::string& name : files_in(path("out"))) {
            const std::string contents = read_file(path("out/" + name));
            if (contents != "old bytes") {
                EXPECT_EQ(contents, marked) << name;
            }
        }
        if (!c.batch) {
            EXPECT_EQ(read_file(path("out/in0.ppm")), "old bytes");
        }
    }
}

// The size of the file that process `pid` is writing without a name in
// `folder` (O_TMPFILE shows it as "folder/#inode (deleted)"), or -1.
long long unnamed_file_size(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : files_in(fds)) {
        char target[4096];
        const ssize_t length = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string name(target, static_cast<std::size_t>(length));
        struct stat st;
        if (name.rfind(folder + "/#", 0) == 0 && stat((fds + "/" + fd).c_str(), &st) == 0) return st.st_size;
    }
    return -1;
}

// A real write of 27 MB ended by SIGKILL half way: the old file stays, and
// nothing else is left in its folder.
TEST_F(CliOutput, KilledLargeWriteLeavesNothingVisible) {
    if (!makes_unnamed_files(dir)) GTEST_SKIP() << "this file system makes no files without a name (O_TMPFILE)";
    std::string noise = "P5 3000 3000 255\n";
    std::uint32_t state = 12345;
    for (int i = 0; i < 3000 * 3000; ++i) {
        state = state * 1664525u + 1013904223u;
        noise += static_cast<char>(state >> 24);
    }
    write_file(path("noise.pgm"), noise);
    mkdir(path("out").c_str(), 0755);
    write_file(path("out/big.ppm"), "OLD");

    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        exec_program({SEGCORNER_BINARY, "-j", "2", path("noise.pgm"), path("out/big.ppm")}, "");
    }
    long long size = -1;
    for (int i = 0; i < 3000 && (size = unnamed_file_size(pid, path("out"))) < 1000000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(files_in(path("out")), std::set<std::string>{"big.ppm"});
    kill(pid, SIGKILL);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    ASSERT_TRUE(WIFSIGNALED(wait_status)) << "the run ended before it was killed";
    EXPECT_GE(size, 1000000) << "not caught half way through its write";
    EXPECT_EQ(files_in(path("out")), std::set<std::string>{"big.ppm"});
    EXPECT_EQ(read_file(path("out/big.ppm")), "OLD");
}

// Under nohup SIGHUP is ignored; the run must not start to catch it.
TEST_F(CliOutput, IgnoredHangupStaysIgnored) {
    const std::string marker = path("paused");
    ChildProcess run({SEGCORNER_BINARY, sample_pgm, path("out.ppm")}, pause_after(1000, marker),
                     [] { signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(wait_for_file(marker));
    run.send(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run.send(SIGTERM);
    EXPECT_EQ(run.wait().signal, SIGTERM);
    EXPECT_EQ(files_in(dir), std::set<std::string>{"paused"});
}

}  // namespace
