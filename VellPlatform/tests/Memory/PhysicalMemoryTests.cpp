#include "VellPlatform/Memory/PhysicalMemory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vell::platform {
namespace {

TEST(PhysicalMemoryTest, ReadsMemTotalFromMeminfo) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"MemTotal:       16314552 kB\nMemFree:         1234 kB\n", 16314552ull * 1024},
        {"MemFree:  1 kB\nMemTotal: 8 kB\n", 8192},
        {"MemTotal:\t2 kB", 2048},
        {"MemFree: 1 kB\n", std::nullopt},
        {"MemTotal: lots kB\n", std::nullopt},
        {"MemTotal: 12 MB\n", std::nullopt},
        {"MemTotal: 99999999999999999999 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memTotalBytes(c.text), c.expected) << c.text;
    }
}

TEST(PhysicalMemoryTest, LinuxFigureAgreesWithTheKernel) {
    std::ifstream file("/proc/meminfo");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto fromMeminfo = memTotalBytes(text);
    ASSERT_TRUE(fromMeminfo.has_value());
    const std::uint64_t reported = LinuxPhysicalMemory().physicalMemoryBytes();
    // Both count the same RAM; the page-based figure is rounded to whole pages.
    EXPECT_GT(reported, 0u);
    EXPECT_LE(reported > *fromMeminfo ? reported - *fromMeminfo : *fromMeminfo - reported,
              std::uint64_t{1} << 20);
}

} // namespace
} // namespace vell::platform
