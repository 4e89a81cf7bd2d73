#pragma once

// The Models page: the transcription, speaker-separation, voice-detection and writing-style
// groups, each a disclosure group with its chooser or value, status row, rating bars and
// description line, and the confirmation before a model's files are removed. It holds no model
// state: it rebuilds from one reading of its source whenever the app model or the settings
// change, and while a download runs (never while one of its lists is open). Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/SettingsPanes/ModelsPresentation.hpp"
#include "VellMac/SettingsPanes/SettingsForm.hpp"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QMessageBox;
class QTimer;

namespace vell {

class AppModel;
class AppSettings;
class ChangeAnnouncement;
class ModelSelection;
class ModelStoreAccess;
class ModelStatusRowWidget;

// What the page reads and the operations it hands its actions to.
struct ModelsPageSource {
    std::function<ModelsPageState()> read;
    // Told before any change of what `read` returns.
    std::vector<ChangeAnnouncement*> announcements;
    std::function<void(const std::string&)> selectASRModel;
    std::function<void(const std::string&)> selectTranscriptionLanguage;
    std::function<void(const std::optional<std::string>&)> selectDiarizationModel;
    std::function<void(const std::string&)> removeDownloadedModel;
    std::function<void(const std::string&)> prepareModel;
    std::function<void()> prepareSelectedDiarizationModel;
    std::function<void()> prepareSpeechDetectionModel;
    std::function<void()> retryCleanupModelInstall;
    std::function<void(const std::string&)> cancelInstall;
    // Stops waiting for the clean-up model and stops wanting its automatic install.
    std::function<void()> cancelCleanupModelInstall;
};

// What the app model does not publish itself.
struct ModelsPageExtras {
    VADModelDescriptor vadDescriptor;
    std::function<bool(const std::string&)> coupledResourcesNeedRepair;
    std::function<bool()> analysisRunning;
    std::optional<std::int64_t> systemMajorVersion;
};

ModelsPageSource modelsPageSource(AppModel& model, ModelSelection& selection,
                                  ModelStoreAccess& store, AppSettings& settings,
                                  ModelsPageExtras extras);

class ModelsSettingsPane final : public QWidget {
public:
    ModelsSettingsPane(AppModel& model, ModelSelection& selection, ModelStoreAccess& store,
                       AppSettings& settings, ModelsPageExtras extras,
                       const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    ModelsSettingsPane(ModelsPageSource source, const design::DesignEnvironment& environment,
                       QWidget* parent = nullptr);

    void rebuild();
    // Opens or closes a group (transcription 0 … writing style 3).
    void setExpanded(int group, bool expanded);
    // The status rows as built, in group order (the speaker-separation one only when shown).
    const std::vector<ModelStatusRowWidget*>& statusRows() const { return statusRows_; }
    const std::optional<std::pair<std::string, std::string>>& pendingRemoval() const {
        return pendingRemoval_;
    }
    QMessageBox* removalDialog() const { return removalDialog_; }

private:
    void perform(const ModelRowButton& button);
    void confirmRemoval();
    QWidget* group(int index, const ModelsGroupHeader& header, std::vector<QWidget*> rows);

    ModelsPageSource source_;
    design::DesignEnvironment environment_;
    SettingsForm* form_;
    std::array<bool, 4> expanded_{};
    std::vector<ModelStatusRowWidget*> statusRows_;
    // Identifier and name of the model whose files the confirmation is about.
    std::optional<std::pair<std::string, std::string>> pendingRemoval_;
    QMessageBox* removalDialog_ = nullptr;
    QTimer* progressTimer_;
};

} // namespace vell
