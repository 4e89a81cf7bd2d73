#pragma once

// Starting the application when the user logs in. On this desktop it is an XDG autostart entry
// ("<config home>/autostart/vell-one.desktop"). Test double: testing/LaunchAtLogin/
// FakeLoginItem. Main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vell::platform {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() const = 0;
    // Registers or unregisters; throws std::runtime_error with the text to show on failure.
    virtual void setEnabled(bool enabled) = 0;
};

// The autostart entry at `entryFile`, starting `program` with "--login-item" so the program can
// tell a login start from the user's. An entry another tool disabled ("Hidden=true" or
// "X-GNOME-Autostart-enabled=false") reads as not registered; enabling rewrites it.
class XDGAutostartLoginItem final : public LoginItem {
public:
    XDGAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path program);
    LoginItemStatus status() const override;
    void setEnabled(bool enabled) override;

    // The entry's text for `program` (the path quoted as desktop entries require).
    static std::string entryText(const std::filesystem::path& program);

private:
    std::filesystem::path entryFile_;
    std::filesystem::path program_;
};

// "<config home>/autostart/vell-one.desktop": $XDG_CONFIG_HOME when absolute, else
// "$HOME/.config"; empty when neither is known.
std::filesystem::path
defaultAutostartEntry(const std::function<std::optional<std::string>(const char*)>& environment);

} // namespace vell::platform
