#include "VellPlatform/DesktopPermissions/DesktopPermissions.hpp"
#include "VellPlatform/DesktopPermissions/SessionBus.hpp"

namespace vell::platform {
namespace {

constexpr const char* accessibilityService = "org.a11y.Bus";
constexpr const char* accessibilityPath = "/org/a11y/bus";
constexpr const char* accessibilityStatus = "org.a11y.Status";

class LinuxDesktopPermissions final : public DesktopPermissions {
public:
    LinuxDesktopPermissions(EnvironmentReader environment, std::optional<std::string> busAddress)
        : environment_(std::move(environment)), busAddress_(std::move(busAddress)) {}

    bool accessibilityEnabled() override {
        const auto bus = detail::openSessionBus(busAddress_);
        if (!bus) {
            return false;
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int enabled = 0;
        const int result =
            sd_bus_get_property_trivial(bus.get(), accessibilityService, accessibilityPath,
                                        accessibilityStatus, "IsEnabled", &error, 'b', &enabled);
        sd_bus_error_free(&error);
        return result >= 0 && enabled != 0;
    }

    bool enableAccessibility() override {
        const auto bus = detail::openSessionBus(busAddress_);
        if (!bus) {
            return false;
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int result = sd_bus_set_property(bus.get(), accessibilityService, accessibilityPath,
                                               accessibilityStatus, "IsEnabled", &error, "b", 1);
        sd_bus_error_free(&error);
        return result >= 0;
    }

    bool inputMonitoringAvailable() override { return isX11Session(environment_); }

private:
    EnvironmentReader environment_;
    std::optional<std::string> busAddress_;
};

} // namespace

bool isX11Session(const EnvironmentReader& environment) {
    if (const auto type = environment("XDG_SESSION_TYPE"); type && !type->empty()) {
        return *type == "x11";
    }
    const auto display = environment("DISPLAY");
    const auto wayland = environment("WAYLAND_DISPLAY");
    return display && !display->empty() && (!wayland || wayland->empty());
}

std::unique_ptr<DesktopPermissions>
makeLinuxDesktopPermissions(EnvironmentReader environment, std::optional<std::string> busAddress) {
    return std::make_unique<LinuxDesktopPermissions>(std::move(environment), std::move(busAddress));
}

} // namespace vell::platform
