// The Linux form of the system functions that differ between platforms.

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "base/system.h"
#include "base/system_platform.h"

namespace qm {

namespace {

long cpus_for_quota(long quota, long period) { return quota > 0 && period > 0 ? (quota + period - 1) / period : 0; }

// "max 100000" or "<quota> <period>" in microseconds, cgroup v2.
long unified_quota_cpus(const std::string& group) {
    std::ifstream file("/sys/fs/cgroup" + group + "/cpu.max");
    std::string quota;
    long period = 0;
    if (!(file >> quota >> period) || quota == "max") return 0;
    try {
        return cpus_for_quota(std::stol(quota), period);
    } catch (const std::exception&) {
        return 0;
    }
}

long v1_quota_cpus(const std::string& group) {
    const std::string folder = "/sys/fs/cgroup/cpu" + group;
    std::ifstream quota_file(folder + "/cpu.cfs_quota_us"), period_file(folder + "/cpu.cfs_period_us");
    long quota = 0, period = 0;
    if (!(quota_file >> quota) || !(period_file >> period)) return 0;
    return cpus_for_quota(quota, period);
}

bool names_cpu_controller(const std::string& controllers) {
    return ("," + controllers + ",").find(",cpu,") != std::string::npos;
}

// The tightest CPU quota of this process's control groups and their ancestors,
// rounded up to whole CPUs; 0 when none is set. A container shows its own group
// as the root of the mounted hierarchy, so every ancestor up to "/" is tried and
// the folders that are not there are passed over.
long cgroup_cpu_limit() {
    std::ifstream groups("/proc/self/cgroup");
    long limit = 0;
    for (std::string line; std::getline(groups, line);) {
        // "<id>:<controllers>:<path>"; the unified hierarchy has no controllers.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool unified = controllers.empty();
        if (!unified && !names_cpu_controller(controllers)) continue;
        std::string group = line.substr(second + 1);
        for (;;) {
            const long cpus = unified ? unified_quota_cpus(group) : v1_quota_cpus(group);
            if (cpus > 0 && (limit == 0 || cpus < limit)) limit = cpus;
            const auto slash = group.find_last_of('/');
            if (slash == std::string::npos || group == "/") break;
            group = slash == 0 ? "/" : group.substr(0, slash);
        }
    }
    return limit;
}

}  // namespace

std::string install_folder_of(const std::string& loaded_file) { return folder_of(loaded_file); }

std::string os_name() {
    utsname names{};
    if (uname(&names) != 0) return "Linux";
    return std::string(names.sysname) + " " + names.release;
}

long available_cpu_count() {
    long cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    // More CPUs than a cpu_set_t holds: the affinity call fails, count them all.
    if (cpus <= 0) cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // Quotas change rarely; the files are read once per process.
    static const long quota_limit = cgroup_cpu_limit();
    if (quota_limit > 0) cpus = std::min(cpus, quota_limit);
    return std::max(1L, cpus);
}

}  // namespace qm
