#include "VellMac/Permissions/LivePermissionClient.hpp"

#include "VellMac/AppModel/DesktopPermissionClient.hpp"
#include "VellMac/Permissions/SoundSourceProbe.hpp"
#include "VellPlatform/DesktopPermissions/DesktopPermissions.hpp"

namespace vell {

PermissionClient makeLivePermissionClient(std::shared_ptr<SoundSourceProbe> sound,
                                          std::shared_ptr<platform::DesktopPermissions> desktop) {
    // The desktop client reads the probe's kept answer; it never asks the sound server itself.
    auto latest = std::make_shared<std::optional<bool>>();
    PermissionClient client = makeDesktopPermissionClient(
        [latest] { return latest->value_or(false); }, std::move(desktop));
    client.snapshot = [sound, latest, desktopSnapshot = client.snapshot] {
        *latest = sound ? sound->current() : std::optional<bool>(false);
        PermissionSnapshot snapshot = desktopSnapshot();
        if (!latest->has_value()) {
            snapshot.microphone = MicrophonePermissionState::notDetermined;
        }
        return snapshot;
    };
    client.requestMicrophone = [sound]() -> Task<bool> {
        if (!sound) {
            co_return false;
        }
        co_return co_await sound->checkNow();
    };
    return client;
}

} // namespace vell
