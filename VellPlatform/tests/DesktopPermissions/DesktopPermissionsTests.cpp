#include "VellPlatform/DesktopPermissions/DesktopPermissions.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vell::platform {
namespace {

EnvironmentReader environment(std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        if (const auto found = variables.find(name); found != variables.end()) {
            return found->second;
        }
        return std::nullopt;
    };
}

TEST(DesktopPermissionsTest, x11Sessions) {
    const struct {
        std::map<std::string, std::string> variables;
        bool x11;
    } cases[] = {
        {{{"XDG_SESSION_TYPE", "x11"}}, true},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, false}, // XWayland is not enough
        {{{"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", ":0"}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"XDG_SESSION_TYPE", ""}, {"DISPLAY", ":1"}}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isX11Session(environment(c.variables)), c.x11);
        EXPECT_EQ(makeLinuxDesktopPermissions(environment(c.variables), "unix:path=/nonexistent")
                      ->inputMonitoringAvailable(),
                  c.x11);
    }
}

TEST(DesktopPermissionsTest, anUnreachableBusMeansAccessibilityIsOff) {
    auto permissions = makeLinuxDesktopPermissions(environment({}), "unix:path=/nonexistent/bus");
    EXPECT_FALSE(permissions->accessibilityEnabled());
    EXPECT_FALSE(permissions->enableAccessibility());
}

} // namespace
} // namespace vell::platform

#include "PrivateSessionBus.hpp"
#include "VellPlatform/FileManager/FileManagerReveal.hpp"

namespace vell::platform {
namespace {

TEST(DesktopPermissionsTest, theAccessibilityBusOverARealSessionBus) {
    testing::PrivateSessionBus bus;
    auto permissions = makeLinuxDesktopPermissions(environment({}), bus.address());
    EXPECT_FALSE(permissions->accessibilityEnabled());
    EXPECT_TRUE(permissions->enableAccessibility());
    EXPECT_TRUE(bus.accessibilityEnabled());
    EXPECT_TRUE(permissions->accessibilityEnabled());
}

TEST(DesktopPermissionsTest, theFileManagerServiceOverARealSessionBus) {
    testing::PrivateSessionBus bus;
    auto reveal = makeLinuxFileManagerReveal({.busAddress = bus.address(), .opener = ""});
    EXPECT_TRUE(reveal->showFolder("/data/Recovered Recordings"));
    EXPECT_TRUE(reveal->showItem("/data/a b.wav"));
    EXPECT_EQ(bus.shown(), (std::vector<std::string>{"file:///data/Recovered%20Recordings",
                                                     "file:///data/a%20b.wav"}));
}

} // namespace
} // namespace vell::platform
