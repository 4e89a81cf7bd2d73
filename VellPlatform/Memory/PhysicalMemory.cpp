#include "VellPlatform/Memory/PhysicalMemory.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace vell::platform {
namespace {

std::optional<std::uint64_t> sysconfBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    const auto count = static_cast<std::uint64_t>(pages);
    const auto size = static_cast<std::uint64_t>(pageSize);
    if (count > std::numeric_limits<std::uint64_t>::max() / size)
        return std::nullopt;
    return count * size;
}

} // namespace

std::optional<std::uint64_t> memTotalBytes(std::string_view meminfo) {
    constexpr std::string_view label = "MemTotal:";
    std::size_t start = 0;
    while (start < meminfo.size()) {
        std::size_t end = meminfo.find('\n', start);
        if (end == std::string_view::npos)
            end = meminfo.size();
        std::string_view line = meminfo.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(label))
            continue;
        line.remove_prefix(label.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        std::uint64_t kibibytes = 0;
        const auto [rest, error] =
            std::from_chars(line.data(), line.data() + line.size(), kibibytes);
        if (error != std::errc() || rest == line.data())
            return std::nullopt;
        std::string_view unit(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
        while (!unit.empty() && unit.front() == ' ')
            unit.remove_prefix(1);
        while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\r'))
            unit.remove_suffix(1);
        if (unit != "kB")
            return std::nullopt;
        if (kibibytes > std::numeric_limits<std::uint64_t>::max() / 1024)
            return std::nullopt;
        return kibibytes * 1024;
    }
    return std::nullopt;
}

std::uint64_t LinuxPhysicalMemory::physicalMemoryBytes() const {
    if (auto bytes = sysconfBytes())
        return *bytes;
    std::ifstream file("/proc/meminfo");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return memTotalBytes(text).value_or(0);
}

} // namespace vell::platform
