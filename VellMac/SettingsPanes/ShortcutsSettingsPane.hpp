#pragma once

// The Shortcuts page: the four global shortcuts by product area, each row opening the
// recorder, "Restore Defaults", and the Accessibility note while a shortcut needs Fn/Globe and
// Accessibility is off. The page owns the editor's presenter for as long as it lives. Main
// thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/SettingsPanes/SettingsForm.hpp"
#include "VellMac/SettingsPanes/ShortcutSettings.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vell {

class AppModel;
class AppSettings;
class ChangeAnnouncement;
class ShortcutCaptureSheet;

// How the page checks a new shortcut against the desktop.
struct ShortcutConflictServices {
    std::function<std::vector<SystemShortcutConflicts::SystemShortcut>()> readSystemShortcuts;
    SystemShortcutConflicts::TrialRegistration trialRegistration;
};

struct ShortcutsPageSource {
    std::function<bool()> accessibilityGranted;
    std::function<void()> requestAccessibilityPermission;
    std::vector<ChangeAnnouncement*> announcements;
};
ShortcutsPageSource shortcutsPageSource(AppModel& model);

class ShortcutsSettingsPane final : public QWidget {
public:
    ShortcutsSettingsPane(AppModel& model, AppSettings& settings,
                          ShortcutConflictServices conflictServices,
                          const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    ShortcutsSettingsPane(ShortcutsPageSource source, AppSettings& settings,
                          ShortcutConflictServices conflictServices,
                          const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    ~ShortcutsSettingsPane() override;

    void rebuild();
    ShortcutEditorPresenter& presenter() { return presenter_; }
    // The open recorder, if any.
    ShortcutCaptureSheet* sheet() const { return sheet_; }
    // The row buttons in target order.
    const std::vector<QWidget*>& rowButtons() const { return rowButtons_; }
    QWidget* restoreDefaultsButton() const { return restoreDefaults_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void presentOrDismiss();

    ShortcutsPageSource source_;
    AppSettings& settings_;
    design::DesignEnvironment environment_;
    ShortcutEditorPresenter presenter_;
    SettingsForm* form_;
    QPointer<ShortcutCaptureSheet> sheet_;
    std::vector<QWidget*> rowButtons_;
    QWidget* restoreDefaults_ = nullptr;
};

} // namespace vell
