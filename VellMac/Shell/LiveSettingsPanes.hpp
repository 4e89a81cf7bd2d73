#pragma once

// The settings panes of the SettingsPanes area over the running application. Kept apart from
// the shell's section list: that area's form widget and the shell's pane enumeration share a
// name, so no file sees both. Main thread.

#include <functional>

class QWidget;

namespace vell {

namespace design {
struct DesignEnvironment;
}
namespace platform {
class GlobalHotkeys;
}
class AppModel;
class AppSettings;
struct LiveApplication;

struct LivePaneServices {
    AppModel& model;
    AppSettings& settings;
    LiveApplication& live;
    const design::DesignEnvironment& environment;
    // The desktop's keys, for the shortcut pane's trial grab.
    std::function<platform::GlobalHotkeys&()> keys;
    // Brings the settings window to the Models pane.
    std::function<void()> manageModels;
};

QWidget* makeGeneralPane(const LivePaneServices& services, QWidget* parent);
QWidget* makeShortcutsPane(const LivePaneServices& services, QWidget* parent);
QWidget* makeModelsPane(const LivePaneServices& services, QWidget* parent);
QWidget* makeStoragePane(const LivePaneServices& services, QWidget* parent);
QWidget* makePermissionsPane(const LivePaneServices& services, QWidget* parent);

} // namespace vell
