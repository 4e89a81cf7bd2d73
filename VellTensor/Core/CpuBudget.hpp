#pragma once

// How many threads the tensor runtime should run: the CPUs this process may actually use, not
// the CPUs the machine has. Under `taskset -c 0,1` or in a container limited to two CPUs, eight
// threads take turns on two CPUs and every hand-off waits on a thread that is not running.
//
// The reading of the system (`currentCpuBudget`) is kept apart from the decision
// (`threadsFor`), so that the decision can be checked on any mask and quota.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vell::tensor {

// The name of the environment variable that sets the thread count outright (a whole number
// from 1 to `CpuBudget::maximumThreads`; anything else is ignored).
inline constexpr const char* threadCountVariable = "VELL_TENSOR_THREADS";

struct CpuBudget {
    static constexpr int maximumThreads = 256;

    // The machine's thread count (what the standard library reports; 0 when it cannot tell).
    unsigned hardware = 0;
    // CPUs in the process's affinity mask; absent when it cannot be read.
    std::optional<int> affinity;
    // CPU time per wall-clock time allowed by the cgroup quota (1.5 = one and a half CPUs);
    // absent without a quota.
    std::optional<double> quota;
    // The value of `threadCountVariable`, as set.
    std::optional<std::string> variable;
};

// The variable when it holds a valid count; otherwise the smallest of the machine, the affinity
// mask and the quota rounded up (a quota of 1.5 CPUs lets two threads make progress); at least 1.
int threadsFor(const CpuBudget& budget);

// The CPUs allowed per wall-clock second by one `cpu.max` file of cgroup v2 ("max 100000" or
// "200000 100000"); absent without a limit or for text that is not such a line.
std::optional<double> parseCpuMax(std::string_view contents);

// The tightest `cpu.max` limit on the way from the process's cgroup (read from `selfCgroup`,
// the text of /proc/self/cgroup) up to the root of the cgroup tree mounted at `cgroupRoot`.
std::optional<double> cgroupQuota(std::string_view selfCgroup,
                                  const std::filesystem::path& cgroupRoot);

// What this process is allowed now.
CpuBudget currentCpuBudget();

} // namespace vell::tensor
