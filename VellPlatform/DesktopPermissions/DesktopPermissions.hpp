#pragma once

// The desktop's counterparts of the privacy permissions the application checks: whether the
// accessibility bus (AT-SPI) is on, which the application may switch on itself, and whether the
// session lets it watch global keys (an X11 session). Test double: testing/DesktopPermissions/
// FakeDesktopPermissions. Main thread; each call asks the session bus afresh.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell::platform {

class DesktopPermissions {
public:
    virtual ~DesktopPermissions() = default;
    // The accessibility bus's "IsEnabled"; false when no session bus or accessibility bus answers.
    virtual bool accessibilityEnabled() = 0;
    // Switches the accessibility bus on; true when the bus took the change.
    virtual bool enableAccessibility() = 0;
    // Global keys can be watched: the session is an X11 one.
    virtual bool inputMonitoringAvailable() = 0;
};

using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;

// "x11" in XDG_SESSION_TYPE; without that variable, a DISPLAY and no WAYLAND_DISPLAY.
bool isX11Session(const EnvironmentReader& environment);

// Over the user's session bus, or the bus at `busAddress` when given.
std::unique_ptr<DesktopPermissions>
makeLinuxDesktopPermissions(EnvironmentReader environment,
                            std::optional<std::string> busAddress = std::nullopt);

} // namespace vell::platform
