#include "VellMac/AppModel/DesktopPermissionClient.hpp"

#include "VellPlatform/DesktopPermissions/DesktopPermissions.hpp"

namespace vell {

PermissionClient
makeDesktopPermissionClient(std::function<bool()> soundSourceReachable,
                            std::shared_ptr<platform::DesktopPermissions> desktop) {
    PermissionClient client;
    client.snapshot = [soundSourceReachable, desktop] {
        const bool sound = soundSourceReachable && soundSourceReachable();
        return PermissionSnapshot{sound ? MicrophonePermissionState::authorized
                                        : MicrophonePermissionState::denied,
                                  desktop && desktop->accessibilityEnabled(), sound};
    };
    client.requestMicrophone = [soundSourceReachable]() -> Task<bool> {
        co_return soundSourceReachable&& soundSourceReachable();
    };
    client.openPrivacySettings = [desktop](std::string_view pane) {
        if (pane == "Accessibility" && desktop) {
            desktop->enableAccessibility();
        }
    };
    client.systemEventsStatus = []() -> Task<SystemEventsPermissionState> {
        co_return SystemEventsPermissionState::unavailable;
    };
    client.requestSystemEvents = []() -> Task<SystemEventsPermissionState> {
        co_return SystemEventsPermissionState::unavailable;
    };
    return client;
}

} // namespace vell
