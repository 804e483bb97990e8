#include "progs/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace temporary_files {

namespace {

struct Registry {
    std::mutex lock;
    std::set<std::string> names;
};

// Never destroyed: the watching thread may still use it while the process exits.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// A signal ignored when the run began (SIGHUP under nohup, SIGINT for a
// background job of a script) stays ignored: blocked, it would be waited for.
sigset_t interruptions() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            sigaddset(&set, signal_number);
    }
    return set;
}

// The path through which an unnamed file is linked: linkat from the
// descriptor itself (AT_EMPTY_PATH) needs a privilege this one does not.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string directory_part(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name beside `target` that this process has not used: its number and a
// count (a clash with another process's name is retried with the next count).
std::string sibling_name(const std::string& target) {
    static std::atomic<unsigned> count{0};
    const std::string directory = directory_part(target);
    const std::string base = target.substr(directory.size(), 200);
    return directory + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(count++);
}

[[noreturn]] void end_as_interrupted(int signal_number) {
    Registry& r = registry();
    r.lock.lock();  // kept: nothing may create or rename a file after this
    for (const std::string& name : r.names) unlink(name.c_str());
    // The default action, so that the parent sees the process end by this signal.
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the default action of these signals ends the process
}

}  // namespace

void watch_for_interruption() {
    const sigset_t set = interruptions();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    registry();
    std::thread([set] {
        for (;;) {
            int signal_number = 0;
            if (sigwait(&set, &signal_number) == 0) end_as_interrupted(signal_number);
        }
    }).detach();
}

int create(std::string& name_template) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    const int fd = mkstemp(&name_template[0]);
    if (fd >= 0) r.names.insert(name_template);
    return fd;
}

int create_unnamed(const std::string& directory) {
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (access(descriptor_path(fd).c_str(), F_OK) != 0) {  // no /proc: the file could never be named
        close(fd);
        return -1;
    }
    return fd;
}

bool link_over(int fd, const std::string& target) {
    Registry& r = registry();
    // Held across both steps, so an interruption finds the new name either gone or in place.
    const std::lock_guard<std::mutex> hold(r.lock);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = sibling_name(target);
        if (linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (std::rename(name.c_str(), target.c_str()) == 0) return true;
        const int error_number = errno;
        unlink(name.c_str());
        errno = error_number;
        return false;
    }
    errno = EEXIST;
    return false;
}

bool rename_over(const std::string& name, const std::string& target) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    if (std::rename(name.c_str(), target.c_str()) != 0) return false;
    r.names.erase(name);
    return true;
}

void remove(const std::string& name) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    unlink(name.c_str());
    r.names.erase(name);
}

}  // namespace temporary_files
