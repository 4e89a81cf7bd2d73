#include "VellPlatform/Files/FileLocations.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vell::platform {
namespace {

// Sets one environment variable for the test's lifetime and restores it afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LinuxFileLocationsTest, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* dataHome;
        const char* home;
        std::filesystem::path expected;
    } cases[] = {
        {"/data", "/home/a", "/data"},
        {nullptr, "/home/a", "/home/a/.local/share"},
        {"relative", "/home/a", "/home/a/.local/share"},
    };
    for (const auto& c : cases) {
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(LinuxFileLocations().applicationSupportDirectories(),
                  std::vector<std::filesystem::path>{c.expected})
            << (c.dataHome ? c.dataHome : "(unset)");
    }
}

} // namespace
} // namespace vell::platform
