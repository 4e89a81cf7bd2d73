#include "VellPlatform/Memory/MemoryPressure.hpp"

#include <gtest/gtest.h>

namespace vell::platform {
namespace {

TEST(MemoryPressureTest, meminfoFallbackLevels) {
    const struct {
        const char* text;
        std::optional<MemoryPressureLevel> level;
    } cases[] = {
        {"MemTotal: 1000 kB\nMemFree: 1 kB\nMemAvailable: 500 kB\n", std::nullopt},
        {"MemTotal: 1000 kB\nMemAvailable: 99 kB\n", MemoryPressureLevel::warning},
        {"MemTotal: 1000 kB\nMemAvailable: 49 kB\n", MemoryPressureLevel::critical},
        {"MemTotal: 1000 kB\nMemAvailable: 100 kB\n", std::nullopt}, // exactly 10 %
        {"MemTotal: 1000 kB\n", std::nullopt},                       // an old kernel
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        {"MemTotalX: 1000 kB\nMemAvailable: 1 kB\n", std::nullopt},
        {"MemTotal: lots\nMemAvailable: 1 kB\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(meminfoPressure(c.text, {}), c.level) << c.text;
    }
}

} // namespace
} // namespace vell::platform
