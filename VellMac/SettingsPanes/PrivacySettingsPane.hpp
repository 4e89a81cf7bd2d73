#pragma once

// The Permissions page: what this desktop needs for each feature (the sound server's input and
// monitor, the accessibility bus, an X11 session) with the action that fixes each, the shortcut
// listener when it has stopped or failed, and the diagnostics choice. Main thread.

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/SettingsPanes/PermissionsPresentation.hpp"
#include "VellMac/SettingsPanes/SettingsForm.hpp"

#include <QWidget>

#include <functional>
#include <vector>

namespace vell {

class AppModel;
class AppSettings;
class ChangeAnnouncement;

struct PermissionsPageSource {
    std::function<PermissionsPageState()> read;
    std::vector<ChangeAnnouncement*> announcements;
    std::function<void(PermissionAction)> perform;
    std::function<void()> refreshSystemEventsPermission;
    std::function<void(bool)> recordDiagnosticsChoice;
    std::function<void()> openPrivacyPolicy;
};
// `x11Session` says whether the session lets the application watch global keys.
PermissionsPageSource permissionsPageSource(AppModel& model, AppSettings& settings,
                                            std::function<bool()> x11Session);

class PrivacySettingsPane final : public QWidget {
public:
    PrivacySettingsPane(AppModel& model, AppSettings& settings, std::function<bool()> x11Session,
                        const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    PrivacySettingsPane(PermissionsPageSource source, const design::DesignEnvironment& environment,
                        QWidget* parent = nullptr);
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PermissionsPageSource source_;
    design::DesignEnvironment environment_;
    SettingsForm* form_;
};

} // namespace vell
