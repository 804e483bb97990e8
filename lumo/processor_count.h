// How many processors this process may keep busy: the default number of
// threads wherever a caller asks for none in particular.
#pragma once

#include <string>

namespace Lumo {

// The processors of the process's CPU affinity (sched_getaffinity), fewer
// where its control group's CPU quota allows less (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us over cpu.cfs_period_us, rounded up, the tightest of the
// group and the groups above it); at least 1. Read afresh at every call,
// since the affinity may change while the process runs.
int processor_count();

namespace Internal {
// The CPU quota of the process's control groups, in processors rounded up,
// or 0 when there is none (or it cannot be read), from the files under
// `filesystem_root`: its proc/self/cgroup, proc/self/mountinfo and the
// cgroup folders they name. "/" is the system's own; tests give a folder
// that imitates one.
int cgroup_processor_quota(const std::string& filesystem_root);
}  // namespace Internal

}  // namespace Lumo
