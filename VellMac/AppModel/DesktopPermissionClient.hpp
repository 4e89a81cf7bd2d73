#pragma once

// The permission client on this desktop. There are no privacy prompts here, so each permission
// is read from what would stop the feature: the microphone (and the system audio of a meeting)
// is there when the sound server has a source; accessibility when the accessibility bus is on,
// and "opening its settings" switches the bus on; automating other applications is not
// available.

#include "VellMac/AppModel/PermissionClient.hpp"

#include <functional>
#include <memory>

namespace vell {
namespace platform {
class DesktopPermissions;
}

// `soundSourceReachable` asks the sound server (it may block briefly); `desktop` must outlive the
// client's use.
PermissionClient makeDesktopPermissionClient(std::function<bool()> soundSourceReachable,
                                             std::shared_ptr<platform::DesktopPermissions> desktop);

} // namespace vell
