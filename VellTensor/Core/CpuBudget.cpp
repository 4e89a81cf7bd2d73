#include "VellTensor/Core/CpuBudget.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace vell::tensor {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

template <typename Number> std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<int> affinityCount() {
    // Masks are fixed-size in glibc's cpu_set_t (1024 CPUs); allocate larger ones until the
    // kernel's mask fits.
    for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0)
            return count > 0 ? std::optional<int>(count) : std::nullopt;
        if (errno != EINVAL)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

int threadsFor(const CpuBudget& budget) {
    if (budget.variable) {
        if (const auto count = wholeNumber<int>(trimmed(*budget.variable));
            count && *count >= 1 && *count <= CpuBudget::maximumThreads)
            return *count;
    }
    std::optional<int> threads;
    const auto limit = [&](int cpus) {
        if (cpus > 0)
            threads = std::min(threads.value_or(cpus), cpus);
    };
    limit(static_cast<int>(std::min<unsigned>(budget.hardware, CpuBudget::maximumThreads)));
    limit(budget.affinity.value_or(0));
    if (budget.quota && *budget.quota > 0)
        limit(std::max(1, static_cast<int>(std::ceil(*budget.quota - 1e-9))));
    // Nothing known about the machine: run serially rather than guess.
    return std::clamp(threads.value_or(1), 1, CpuBudget::maximumThreads);
}

std::optional<double> parseCpuMax(std::string_view contents) {
    const std::string_view line = trimmed(contents);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::string_view quota = line.substr(0, space);
    const auto period = wholeNumber<long long>(trimmed(line.substr(space + 1)));
    if (quota == "max" || !period || *period <= 0)
        return std::nullopt;
    const auto allowed = wholeNumber<long long>(quota);
    if (!allowed || *allowed <= 0)
        return std::nullopt;
    return static_cast<double>(*allowed) / static_cast<double>(*period);
}

std::optional<double> cgroupQuota(std::string_view selfCgroup,
                                  const std::filesystem::path& cgroupRoot) {
    // cgroup v2 lists one line "0::/path"; v1 controllers (other lines) carry no cpu.max.
    std::istringstream lines{std::string(selfCgroup)};
    std::string line;
    std::optional<std::string> path;
    while (std::getline(lines, line)) {
        if (line.rfind("0::", 0) == 0) {
            path = line.substr(3);
            break;
        }
    }
    if (!path)
        return std::nullopt;
    std::optional<double> tightest;
    std::filesystem::path relative = std::filesystem::path(*path).relative_path();
    for (;;) {
        // A path with ".." could leave the cgroup tree; the kernel never writes one.
        if (relative.string().find("..") != std::string::npos)
            return tightest;
        if (const auto contents = readFile(cgroupRoot / relative / "cpu.max")) {
            if (const auto quota = parseCpuMax(*contents);
                quota && (!tightest || *quota < *tightest))
                tightest = quota;
        }
        if (relative.empty())
            break;
        relative = relative.parent_path();
    }
    return tightest;
}

CpuBudget currentCpuBudget() {
    CpuBudget budget;
    budget.hardware = std::thread::hardware_concurrency();
    budget.affinity = affinityCount();
    if (const auto self = readFile("/proc/self/cgroup"))
        budget.quota = cgroupQuota(*self, "/sys/fs/cgroup");
    if (const char* value = std::getenv(threadCountVariable))
        budget.variable = value;
    return budget;
}

} // namespace vell::tensor
