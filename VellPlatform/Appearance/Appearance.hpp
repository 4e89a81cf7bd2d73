#pragma once
// The desktop's appearance settings the interface follows: light or dark, increased contrast
// and reduced motion. Read on the main thread; subscribers are called on the main thread when
// the desktop reports a change.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vell::platform {

struct AppearanceSettings {
    bool prefersDark = false;
    bool increasedContrast = false;
    bool reduceMotion = false;
    friend bool operator==(const AppearanceSettings&, const AppearanceSettings&) = default;
};

class Appearance {
public:
    virtual ~Appearance() = default;
    virtual AppearanceSettings current() const = 0;
    // Replaces any earlier observer; an empty function stops observing.
    virtual void observe(std::function<void(const AppearanceSettings&)> changed) = 0;
};

// Settings as the desktop's settings portal names them: (namespace, key) → value. Only the keys
// below are read: "org.freedesktop.appearance" "color-scheme" (1 prefers dark, 2 prefers light,
// 0 no preference) and "contrast" (1 higher), "org.gnome.desktop.a11y.interface"
// "high-contrast" (true) and "org.gnome.desktop.interface" "enable-animations" (false: reduce).
using PortalSettingKey = std::pair<std::string, std::string>;
struct PortalValue {
    std::optional<long long> number;
    std::optional<bool> boolean;
};
using PortalSettings = std::map<PortalSettingKey, PortalValue>;
// Missing or malformed keys leave their setting at the light, standard, animated default.
AppearanceSettings appearanceFromPortal(const PortalSettings& settings);

// The settings portal on the session bus (org.freedesktop.portal.Settings): read at creation and
// followed through its SettingChanged signal. Without a portal every setting stays at its
// default, which the interface shows as light, standard contrast, with motion.
std::unique_ptr<Appearance> makePortalAppearance();

} // namespace vell::platform
