#pragma once

// The General page's login-item texts: the footer under the login toggles and when the button
// that opens the desktop's startup-applications settings is shown. Pure; main thread.

#include "VellMac/AppModel/PermissionClient.hpp"

#include <string>

namespace vell {

// Empty when there is nothing to say.
std::string loginFooter(LaunchAtLoginState state, const std::string& launchAtLoginMessage);
bool showsOpenLoginItems(LaunchAtLoginState state, const std::string& launchAtLoginMessage);
// The toggle "Open Vell One at login" is on.
bool launchAtLoginIsRequested(LaunchAtLoginState state);

inline constexpr std::string_view updatesFooter =
    "Updates are signed and download only when you choose Install Update.";

} // namespace vell
