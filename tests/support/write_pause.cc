// Loaded into the tool with LD_PRELOAD, it stops the process in the middle
// of writing a file: once SEGCORNER_TEST_PAUSE_AFTER bytes in all have gone
// to regular files other than the standard streams, the write in progress
// stops there, the file named by SEGCORNER_TEST_PAUSE_MARKER is created,
// and the writing thread sleeps until the process is killed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long long> written{0};

using WriteFunction = ssize_t (*)(int, const void*, size_t);

[[noreturn]] void sleep_for_ever() {
    const char* marker = std::getenv("SEGCORNER_TEST_PAUSE_MARKER");
    if (marker != nullptr) close(open(marker, O_WRONLY | O_CREAT, 0644));
    for (;;) pause();
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
    static const WriteFunction next = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    static const char* const limit_text = std::getenv("SEGCORNER_TEST_PAUSE_AFTER");
    struct stat status;
    if (limit_text == nullptr || fd <= 2 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return next(fd, data, count);
    const long long limit = std::atoll(limit_text);
    const long long before = written.fetch_add(static_cast<long long>(count));
    if (before + static_cast<long long>(count) < limit) return next(fd, data, count);
    if (before < limit) next(fd, data, static_cast<size_t>(limit - before));
    sleep_for_ever();
}
