// Threads a part of the library may hand work to without owning them: the
// band pipeline's workers are one, and a writer that codes its rows on
// several threads receives one (RowWriter::use_tasks). The interface keeps
// the writers, below the pipeline, apart from its pool.
#pragma once

#include <functional>

namespace Lumo {

class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    // Threads that may work at once, the caller's included.
    virtual int concurrency() const = 0;
    // Runs `task` on another thread. Throws std::system_error when no thread
    // can be started: the caller then does the work itself. A task must not
    // throw.
    virtual void run(std::function<void()> task) = 0;
};

}  // namespace Lumo
