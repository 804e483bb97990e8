// Threads kept for the band pipelines of a process: started as runs need
// them, parked between runs instead of ended. Ending a thread costs a
// release of its stack, which stops every other thread of the process for a
// flush of its address translations, and joining costs a wake-up of each:
// on a 12 Mpixel image, a fifth of the run. The process's exit ends them.
#pragma once

#include <functional>
#include <memory>

namespace Lumo {

// One run's share of the pool: run() hands a task to a thread of the pool
// (a parked one, or a new one where none is parked), wait() returns when
// every task handed over has returned. A task must not throw. Threads
// beyond one per processor that finish a task end instead of parking, so
// that runs at once do not leave more parked threads than that.
class WorkerTeam {
public:
    WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;
    // Waits for the tasks handed over.
    ~WorkerTeam();

    // Throws std::system_error when a thread cannot be started.
    void run(std::function<void()> task);
    void wait();

    // How many of the team's tasks still run (the pool's threads count down).
    struct Progress;

private:
    std::unique_ptr<Progress> progress;
};

}  // namespace Lumo
