#pragma once

// The General page: appearance and theme, the tray icon, opening at login (with the footer and
// the button that opens the desktop's startup settings when the login item needs attention),
// and the Updates section. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/AppModel/PermissionClient.hpp"
#include "VellMac/SettingsPanes/SettingsForm.hpp"

#include <QWidget>

#include <functional>
#include <vector>

namespace vell {

class AppModel;
class AppSettings;
class ChangeAnnouncement;

struct GeneralPageSource {
    std::function<LaunchAtLoginState()> launchAtLoginState;
    std::function<std::string()> launchAtLoginMessage;
    std::function<void(bool)> setLaunchAtLoginEnabled;
    // Opens the desktop's startup-applications settings.
    std::function<void()> openLoginItems;
    std::vector<ChangeAnnouncement*> announcements;
};
GeneralPageSource generalPageSource(AppModel& model, std::function<void()> openLoginItems);

// The update controller's part of the page.
struct GeneralUpdatesSection {
    // No updater in this build.
    std::function<bool()> unavailable;
    std::function<bool()> automaticallyChecks;
    std::function<void(bool)> setAutomaticallyChecks;
    // The update status row; none draws the section without it.
    std::function<QWidget*()> statusRow;
    std::vector<ChangeAnnouncement*> announcements;
};

class GeneralSettingsPane final : public QWidget {
public:
    GeneralSettingsPane(AppModel& model, AppSettings& settings, GeneralUpdatesSection updates,
                        std::function<void()> openLoginItems,
                        const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    GeneralSettingsPane(GeneralPageSource source, AppSettings& settings,
                        GeneralUpdatesSection updates, const design::DesignEnvironment& environment,
                        QWidget* parent = nullptr);
    void rebuild();

private:
    GeneralPageSource source_;
    AppSettings& settings_;
    GeneralUpdatesSection updates_;
    design::DesignEnvironment environment_;
    SettingsForm* form_;
};

} // namespace vell
