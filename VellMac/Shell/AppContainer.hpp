#pragma once

// What the windows are built from: the services the delegate made at launch, handed to the
// window scenes in one object, and the pages and panes the windows host by section. The
// container also brings up the settings window on a chosen pane. Main thread.

#include "VellMac/Shell/Sections.hpp"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace vell {

class AppModel;
class AppSettings;
struct LiveApplication;
class SettingsNavigation;
class SettingsStore;
class ThemeEnvironment;
class WindowOpener;

class AppContainer;

// Builds one page or pane into `parent`, when its section is first shown. Pages take the
// services they need by reference from the container (`*container.model`, `container.settings`,
// …) and the design environment (`container.theme.current()`).
using PageFactory = std::function<QWidget*(AppContainer& container, QWidget* parent)>;

// The pages the windows host. A section without a factory shows a titled placeholder page.
struct ShellPages {
    std::map<AppSection, PageFactory> main;
    std::map<SettingsSection, PageFactory> settings;
    // The row under Settings in the sidebar's footer (the update row); none: nothing there.
    PageFactory sidebarUpdateRow;
};

class AppContainer {
public:
    // `model` may be null where a window is built without the application (tests).
    AppContainer(std::shared_ptr<AppModel> model, AppSettings& settings, SettingsStore& defaults,
                 SettingsNavigation& settingsNavigation, WindowOpener& windowOpener,
                 ThemeEnvironment& theme);

    const std::shared_ptr<AppModel> model;
    AppSettings& settings;
    // The store the settings live in, also for the windows' own state (the main window's frame
    // and whether its sidebar is collapsed).
    SettingsStore& defaults;
    SettingsNavigation& settingsNavigation;
    WindowOpener& windowOpener;
    ThemeEnvironment& theme;
    ShellPages pages;
    // The running application's model selection, stores and desktop backends; null in tests
    // that build windows without the application.
    LiveApplication* live = nullptr;
    // What the composition root builds for the windows (the screens' model, the desktop's
    // keys); it goes with the container, after the windows and before the app model.
    std::shared_ptr<void> composition;

    // Selects the destination's pane (stored even when unchanged) and shows the settings window.
    void openSettings(SettingsDestination destination);
    // Opens or raises the settings window on its current pane.
    void showSettings();
    // Set by the scene list: brings the settings window up.
    std::function<void()> showSettingsWindow;
};

} // namespace vell
