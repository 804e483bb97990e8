#include "lumo/pipeline/worker_pool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "lumo/processor_count.h"

namespace Lumo {

struct WorkerTeam::Progress {
    std::mutex mutex;
    std::condition_variable all_done;
    int running = 0;

    void finished() {
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) all_done.notify_all();
    }
};

namespace {

struct Job {
    std::function<void()> task;
    WorkerTeam::Progress* progress;
};

class Pool {
public:
    // The process's pool. A child process made by fork() has none of its
    // parent's threads, so it gets a pool of its own (the parent's is left,
    // untouched, to the memory of the child).
    static Pool& current();

    // Hands `job` to a parked thread, or to a new one.
    void submit(Job job);

private:
    explicit Pool(pid_t owner) : owner(owner), kept(static_cast<unsigned>(processor_count())) {}
    void serve();

    const pid_t owner;
    const unsigned kept;  // threads parked at most
    std::mutex mutex;
    std::condition_variable job_ready;
    std::deque<Job> jobs;
    unsigned waiting = 0;  // threads parked or about to take a job
};

Pool& Pool::current() {
    // Never destroyed: parked threads wait on it while the process exits.
    static std::atomic<Pool*> pool{nullptr};
    const pid_t self = getpid();
    Pool* seen = pool.load(std::memory_order_acquire);
    while (seen == nullptr || seen->owner != self) {
        Pool* const fresh = new Pool(self);
        if (pool.compare_exchange_strong(seen, fresh, std::memory_order_acq_rel)) return *fresh;
        delete fresh;  // another thread put one in first: `seen` is now that one
    }
    return *seen;
}

void Pool::submit(Job job) {
    std::unique_lock<std::mutex> lock(mutex);
    jobs.push_back(std::move(job));
    if (waiting >= jobs.size()) {
        lock.unlock();
        job_ready.notify_one();
        return;
    }
    ++waiting;  // the new thread, which takes a job as soon as it runs
    try {
        std::thread([this] { serve(); }).detach();
    } catch (...) {
        --waiting;
        jobs.pop_back();
        throw;
    }
}

void Pool::serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        job_ready.wait(lock, [this] { return !jobs.empty(); });
        Job job = std::move(jobs.front());
        jobs.pop_front();
        --waiting;
        lock.unlock();
        job.task();
        job.progress->finished();
        lock.lock();
        if (waiting >= kept) return;
        ++waiting;
    }
}

}  // namespace

WorkerTeam::WorkerTeam() : progress(new Progress) {}

WorkerTeam::~WorkerTeam() { wait(); }

void WorkerTeam::run(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(progress->mutex);
        ++progress->running;
    }
    try {
        Pool::current().submit(Job{std::move(task), progress.get()});
    } catch (...) {
        progress->finished();
        throw;
    }
}

void WorkerTeam::wait() {
    std::unique_lock<std::mutex> lock(progress->mutex);
    progress->all_done.wait(lock, [this] { return progress->running == 0; });
}

}  // namespace Lumo
