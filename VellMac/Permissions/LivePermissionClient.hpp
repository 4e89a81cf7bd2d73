#pragma once

// The permission client the application runs with on this desktop: the desktop client (the
// accessibility bus, which the application may switch on; automation of other applications is
// not available) with the microphone read from the sound-source probe, so sampling the
// permissions never waits on the sound server. Until the probe's first answer the microphone
// reads as not yet determined. Main thread.

#include "VellMac/AppModel/PermissionClient.hpp"

#include <memory>

namespace vell {

class SoundSourceProbe;
namespace platform {
class DesktopPermissions;
}

PermissionClient makeLivePermissionClient(std::shared_ptr<SoundSourceProbe> sound,
                                          std::shared_ptr<platform::DesktopPermissions> desktop);

} // namespace vell
