#pragma once

// What the Models page shows, computed from one reading of the app model, the settings and the
// model store: the four groups' headers, choosers, rating bars and description lines, each
// model's status row (spinner, status line, download progress, and the one button that fits),
// and the removal confirmation. The status rows are reused by first-run setup. Pure; main thread.

#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/DiarizationModelDescriptor.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Models/VADModelDescriptor.hpp"
#include "VellDesign/Chooser/Chooser.hpp"
#include "VellDesign/Readouts/Readouts.hpp"
#include "VellMac/SettingsPanes/ModelDetail.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

// One reading of everything the page shows.
struct ModelsPageState {
    std::vector<ASRModelDescriptor> modelDescriptors;
    std::vector<DiarizationModelDescriptor> diarizationDescriptors;
    VADModelDescriptor vadDescriptor;
    std::string selectedASRModelID;
    std::string transcriptionLanguage;
    std::optional<std::string> selectedDiarizationModelID;
    bool canSwitchASRModel = true;
    bool canSwitchDiarizationModel = true;
    bool canRemoveDownloadedModels = true;
    bool analysisRunning = false;
    std::optional<std::string> cleanupModelInstallWaitMessage;
    std::map<std::string, EngineReadiness> modelReadiness;
    std::map<std::string, EngineReadiness> diarizationReadiness;
    EngineReadiness vadReadiness;
    ModelAvailabilityMap availability;
    ModelManifestCatalog::ManifestsByID manifests;
    // Installed models one of whose coupled resources is failed or absent with nothing fixing it.
    std::set<std::string> coupledResourcesNeedRepair;
    // The running system's major version, for models that name a minimum; none: no minimum
    // applies here.
    std::optional<std::int64_t> systemMajorVersion;

    bool isInstalled(const std::string& modelID) const {
        return availability.state(modelID).isInstalled();
    }
};

struct StatusLineContent {
    std::string text;
    std::string symbol;
    design::BadgeTone tone = design::BadgeTone::neutral;
    friend bool operator==(const StatusLineContent&, const StatusLineContent&) = default;
};

enum class ModelRowAction {
    prepareRecognitionModel,  // the app model's prepareModel(id:)
    prepareDiarizationModel,  // prepareSelectedDiarizationModel()
    prepareSpeechDetection,   // prepareSpeechDetectionModel()
    retryCleanupModelInstall, // retryCleanupModelInstall()
    requestRemoval,           // ask to confirm the removal of `modelID`
    cancelDownload,           // the download row's cancel for `modelID`
};

struct ModelRowButton {
    std::string title;
    bool destructive = false;
    bool enabled = true;
    ModelRowAction action;
    std::string modelID;
    // The name the removal confirmation shows.
    std::string removalTitle;
    friend bool operator==(const ModelRowButton&, const ModelRowButton&) = default;
};

struct DownloadRowContent {
    // completed / total in 0…1; none: indeterminate.
    std::optional<double> fraction;
    std::string amountLine;
    // A single space when there is nothing to add, which keeps the row's height.
    std::string detailLine;
    ModelRowButton cancel;
    friend bool operator==(const DownloadRowContent&, const DownloadRowContent&) = default;
};

struct ModelStatusRow {
    enum class Kind { spinner, status, download, waiting };
    Kind kind = Kind::status;
    std::optional<StatusLineContent> status;
    std::optional<DownloadRowContent> download;
    // The clean-up model's wait text.
    std::optional<std::string> waitMessage;
    std::optional<ModelRowButton> button;
    friend bool operator==(const ModelStatusRow&, const ModelStatusRow&) = default;
};

namespace ModelStatusLines {
StatusLineContent needsAttention();
StatusLineContent installed();
StatusLineContent notDownloaded();
StatusLineContent downloadFailed();
} // namespace ModelStatusLines

// The download row for a progress; `modelID` is what its cancel applies to.
DownloadRowContent downloadRow(const DownloadProgress& progress, const std::string& modelID,
                               bool canRemoveDownloadedModels);
// The first download in the model's installation order, if any.
std::optional<DownloadProgress> downloadInProgress(const ModelsPageState& state,
                                                   const std::string& modelID);

ModelStatusRow recognitionStatusRow(const ModelsPageState& state);
// Only meaningful for a selected speaker-separation model.
ModelStatusRow diarizationStatusRow(const ModelsPageState& state,
                                    const DiarizationModelDescriptor& model);
ModelStatusRow voiceDetectionStatusRow(const ModelsPageState& state);
ModelStatusRow writingStyleStatusRow(const ModelsPageState& state);

struct ModelsGroupHeader {
    std::string title;
    std::string value;
};

struct RatingBarContent {
    std::string label;
    std::int64_t value;
    std::int64_t steps;
    friend bool operator==(const RatingBarContent&, const RatingBarContent&) = default;
};

using ModelChooserOption = design::ChooserOption<std::string>;

struct ModelsPresentation {
    explicit ModelsPresentation(const ModelsPageState& state) : state(state) {}
    const ModelsPageState& state;

    std::optional<ASRModelDescriptor> selectedDescriptor() const;
    std::optional<DiarizationModelDescriptor> selectedDiarizationDescriptor() const;

    ModelsGroupHeader transcriptionHeader() const;
    ModelsGroupHeader speakerSeparationHeader() const;
    ModelsGroupHeader voiceDetectionHeader() const;
    ModelsGroupHeader writingStyleHeader() const;

    std::optional<std::string> asrAvailability(const ASRModelDescriptor& descriptor) const;
    std::vector<ModelChooserOption> transcriptionOptions() const;
    std::optional<ModelDetail> transcriptionDetail(const std::string& optionID) const;
    std::vector<std::string> transcriptionLanguages() const;
    std::vector<RatingBarContent> transcriptionRatings() const;
    std::string selectedASRMetadata() const;

    // The off option's identifier is the empty text.
    std::vector<ModelChooserOption> speakerSeparationOptions() const;
    ModelDetail speakerSeparationDetail(const std::string& optionID) const;
    std::vector<RatingBarContent> speakerSeparationRatings() const;
    std::string selectedDiarizationMetadata() const;

    std::vector<RatingBarContent> voiceDetectionRatings() const;
    std::string voiceDetectionMetadata() const;

    std::string writingStyleMetadata() const;
    std::optional<std::string> writingStyleNotice() const;

    static std::string removalTitle(const std::optional<std::string>& pendingTitle);
    static constexpr std::string_view removalMessage =
        "Recordings and transcripts are kept. You can download this model again.";
    static constexpr std::string_view writingStyleName = "Z1 Erid";
    static constexpr std::string_view writingStyleDetail =
        "Cleans up speech and adjusts how your writing sounds.";
    static constexpr std::string_view offDetail = "Do not add speaker labels";
};

} // namespace vell
