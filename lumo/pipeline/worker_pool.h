// Threads kept for the band pipelines of a process: started as runs need
// them, parked between runs instead of ended. Ending a thread costs a
// release of its stack, which stops every other thread of the process for a
// flush of its address translations, and joining costs a wake-up of each:
// on a 12 Mpixel image, a fifth of the run. The process's exit ends them.
#pragma once

#include <functional>

namespace Lumo {

// One run's share of the pool: start() hands a task to each of `count`
// threads at once (new ones where none is parked), wait() returns when every
// one of them has returned from it. A task must not throw. Threads beyond
// one per processor that finish a task end instead of parking, so that
// concurrent runs do not leave more parked threads than that.
class WorkerTeam {
public:
    WorkerTeam() = default;
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;
    // Waits for the tasks started.
    ~WorkerTeam();

    // Throws std::system_error when a thread cannot be started; the tasks
    // started before it run on, and wait() waits for them.
    void start(int count, const std::function<void()>& task);
    void wait();

    // How many of the team's tasks still run (the pool's threads count down).
    struct Progress;

private:
    Progress* progress = nullptr;
};

}  // namespace Lumo
