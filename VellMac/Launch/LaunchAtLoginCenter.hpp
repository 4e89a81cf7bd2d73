#pragma once

// Starting the application at login, as the screens see it: the state's stored name, the text
// the Diagnostics window shows and whether the user asked for it, and the centre the app model
// and the General pane switch it through. On this desktop the login item is an XDG autostart
// entry, and "the Login Items settings" is that entry's folder in the file manager. Main thread.

#include "VellMac/AppModel/PermissionClient.hpp"
#include "VellPlatform/LaunchAtLogin/LoginItem.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vell {

// "disabled", "enabled", "requiresApproval", "unavailable".
std::string_view rawValue(LaunchAtLoginState state);
// Exactly the four stored names; none for anything else.
std::optional<LaunchAtLoginState> launchAtLoginStateFromRawValue(std::string_view raw);
// "Off", "Enabled", "Needs approval in System Settings", "Not available".
std::string_view displayName(LaunchAtLoginState state);
// The user asked for it, whether or not the desktop has taken it up yet.
bool isRequested(LaunchAtLoginState state);
// A missing entry reads as off, as does one that was never made.
LaunchAtLoginState launchAtLoginState(platform::LoginItemStatus status);

class LaunchAtLoginCenter {
public:
    // No item: launch at login is unavailable. `openSettings` shows where the entry lives.
    LaunchAtLoginCenter(std::shared_ptr<platform::LoginItem> item,
                        std::function<void()> openSettings);

    LaunchAtLoginState state() const;
    // Throws std::runtime_error with the text to show when the change cannot be made.
    void setEnabled(bool enabled);
    void openSystemSettings() const;

private:
    std::shared_ptr<platform::LoginItem> item_;
    std::function<void()> openSettings_;
};

} // namespace vell
