#pragma once

// The bridge between the user's theme and appearance settings and every window: it joins the
// settings' theme and appearance (system, light, dark) with the desktop's own appearance into
// the design environment the components paint with, gives the application the matching
// palette, and repaints every window when any of them changes. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Settings/SettingsChoices.hpp"

#include <QObject>

#include <functional>
#include <vector>

class QPalette;
class QWidget;

namespace vell {

class AppSettings;
namespace platform {
class Appearance;
struct AppearanceSettings;
} // namespace platform

design::AppTheme designTheme(AppTheme theme);
// The settings' appearance over the desktop's: `system` follows the desktop.
design::DesignEnvironment themeEnvironment(AppTheme theme, AppAppearance appearance,
                                           const platform::AppearanceSettings& desktop);
// The widgets' colours for an environment (window, text, highlight, …).
QPalette paletteFor(const design::DesignEnvironment& environment);

class ThemeEnvironment final : public QObject {
public:
    // Both must outlive this object; it is the one observer of `desktop`.
    ThemeEnvironment(AppSettings& settings, platform::Appearance& desktop,
                     QObject* parent = nullptr);
    ~ThemeEnvironment() override;

    // Stays at one address for the whole run, updated in place, so views may keep a reference.
    const design::DesignEnvironment& current() const { return current_; }
    // Every later environment, while `context` lives.
    void observe(QObject* context, std::function<void(const design::DesignEnvironment&)> changed);

private:
    void refresh();

    AppSettings& settings_;
    platform::Appearance& desktop_;
    design::DesignEnvironment current_;
    QObject* subscriptions_;
    std::vector<std::pair<QObject*, std::function<void(const design::DesignEnvironment&)>>>
        observers_;
};

// Applies the environment's palette to a window and repaints it whenever the environment
// changes (the application palette already follows; this is for windows with their own).
void vellThemed(QWidget* window, ThemeEnvironment& theme);

} // namespace vell
