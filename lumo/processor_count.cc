#include "lumo/processor_count.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace Lumo {

namespace Internal {

namespace {

// A mounted cgroup hierarchy: the part of it mounted (its root) and where.
struct CgroupMount {
    std::string root, mount_point;
};

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// mountinfo writes a space, tab, newline or backslash of a path as \ooo.
std::string unescaped(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 3 < path.size() &&
            std::all_of(path.begin() + i + 1, path.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((path[i + 1] - '0') * 64 + (path[i + 2] - '0') * 8 + (path[i + 3] - '0'));
            i += 3;
        } else {
            out += path[i];
        }
    }
    return out;
}

bool has_option(const std::string& options, const std::string& name) {
    std::istringstream in(options);
    for (std::string option; std::getline(in, option, ',');)
        if (option == name) return true;
    return false;
}

// The mount of the v2 hierarchy (`controller` empty) or of the v1 hierarchy
// holding `controller`, if any.
bool find_mount(const std::string& filesystem_root, const std::string& controller, CgroupMount& found) {
    std::ifstream in(filesystem_root + "proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // id parent device root mount-point options [tags...] - type source super-options
        const std::vector<std::string> fields = fields_of(line);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
        const std::string& type = dash[1];
        if (controller.empty() ? type == "cgroup2" : type == "cgroup" && has_option(dash[3], controller)) {
            found = {unescaped(fields[3]), unescaped(fields[4])};
            return true;
        }
    }
    return false;
}

// Processors, rounded up, for `quota` microseconds of every `period`; 0
// for no quota.
int processors_of_quota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long processors = (quota + period - 1) / period;
    return static_cast<int>(std::min<long long>(processors, 1 << 20));
}

// The quota of one cgroup folder, or 0.
int folder_quota(const std::string& folder, bool v2) {
    if (v2) {
        // "QUOTA PERIOD", or "max PERIOD" for none.
        std::ifstream in(folder + "/cpu.max");
        std::string quota;
        long long period = 0;
        if (!(in >> quota >> period) || quota == "max") return 0;
        char* end = nullptr;
        const long long microseconds = std::strtoll(quota.c_str(), &end, 10);
        return *end == '\0' ? processors_of_quota(microseconds, period) : 0;
    }
    // The quota is -1 for none.
    std::ifstream quota_in(folder + "/cpu.cfs_quota_us"), period_in(folder + "/cpu.cfs_period_us");
    long long quota = 0, period = 0;
    if (!(quota_in >> quota) || !(period_in >> period)) return 0;
    return processors_of_quota(quota, period);
}

// The tightest quota of the group at `path` in the hierarchy mounted as
// `mount` and of the groups above it, up to the mount's own folder.
int quota_along(const std::string& filesystem_root, const CgroupMount& mount, const std::string& path, bool v2) {
    std::string relative;
    if (mount.root == "/")
        relative = path;
    else if (path.compare(0, mount.root.size(), mount.root) == 0 &&
             (path.size() == mount.root.size() || path[mount.root.size()] == '/'))
        relative = path.substr(mount.root.size());
    // Elsewhere the group lies outside what is mounted: only the mount's
    // own folder can be read.
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    const std::string base = filesystem_root + mount.mount_point.substr(mount.mount_point[0] == '/' ? 1 : 0);
    int tightest = 0;
    for (;;) {
        const int quota = folder_quota(base + relative, v2);
        if (quota > 0) tightest = tightest == 0 ? quota : std::min(tightest, quota);
        if (relative.empty()) return tightest;
        relative.erase(relative.rfind('/'));
    }
}

}  // namespace

int cgroup_processor_quota(const std::string& given_root) {
    const std::string filesystem_root = given_root.empty() || given_root.back() != '/' ? given_root + "/" : given_root;
    std::ifstream in(filesystem_root + "proc/self/cgroup");
    int tightest = 0;
    for (std::string line; std::getline(in, line);) {
        // hierarchy-id:controllers:path, the path relative to the hierarchy.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2 && !has_option(controllers, "cpu")) continue;
        CgroupMount mount;
        if (path.empty() || path[0] != '/' || !find_mount(filesystem_root, v2 ? "" : "cpu", mount) ||
            mount.mount_point.empty())
            continue;
        const int quota = quota_along(filesystem_root, mount, path, v2);
        if (quota > 0) tightest = tightest == 0 ? quota : std::min(tightest, quota);
    }
    return tightest;
}

}  // namespace Internal

int processor_count() {
    int processors = 0;
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
#endif
    if (processors <= 0) processors = static_cast<int>(std::thread::hardware_concurrency());
    const int quota = Internal::cgroup_processor_quota("/");
    if (quota > 0 && (processors <= 0 || quota < processors)) processors = quota;
    return std::max(1, processors);
}

}  // namespace Lumo
