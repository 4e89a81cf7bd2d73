#pragma once

// The Storage page: whether audio is kept, automatic cleanup and the two schedules, and the
// disk use by kind with "Free Up…", "Manage…" and "Show in Folder". A retention change that
// would delete audio at once is confirmed before it is written, as "Free Up Space" is.
// Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/SettingsPanes/SettingsForm.hpp"
#include "VellMac/SettingsPanes/StoragePresentation.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QMessageBox;

namespace vell {

class AppModel;
class AppSettings;
class ChangeAnnouncement;

struct StoragePageSource {
    std::function<StoragePageState()> read;
    std::vector<ChangeAnnouncement*> announcements;
    std::function<void()> refreshStorageUsage;
    std::function<void()> cleanUpStorage;
    std::function<void()> showRecoveredRecordings;
};
StoragePageSource storagePageSource(AppModel& model);

class StorageSettingsPane final : public QWidget {
public:
    StorageSettingsPane(AppModel& model, AppSettings& settings, std::function<void()> manageModels,
                        const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    StorageSettingsPane(StoragePageSource source, AppSettings& settings,
                        std::function<void()> manageModels,
                        const design::DesignEnvironment& environment, QWidget* parent = nullptr);

    void rebuild();
    // The open confirmation ("Free up …?" or a retention change), if any.
    QMessageBox* confirmation() const { return confirmation_; }
    // Writes a retention change, after a confirmation when it would delete audio now.
    void changeRetention(const RetentionSettings& after);

protected:
    void showEvent(QShowEvent* event) override;

private:
    RetentionSettings retention() const;
    void writeRetention(const RetentionSettings& after);
    void confirm(const QString& title, const QString& message, const QString& action,
                 std::function<void()> confirmed);

    StoragePageSource source_;
    AppSettings& settings_;
    std::function<void()> manageModels_;
    design::DesignEnvironment environment_;
    SettingsForm* form_;
    QMessageBox* confirmation_ = nullptr;
};

} // namespace vell
