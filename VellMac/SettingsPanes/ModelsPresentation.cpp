#include "VellMac/SettingsPanes/ModelsPresentation.hpp"

#include "VellCore/Dictation/DictationStyleRules.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellMac/Models/ASRModelRegistry.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include <algorithm>

namespace vell {
namespace {

using Case = EngineReadiness::Case;
using Tone = design::BadgeTone;

std::optional<Case> readinessOf(const std::map<std::string, EngineReadiness>& map,
                                const std::string& modelID) {
    const auto it = map.find(modelID);
    return it == map.end() ? std::nullopt : std::optional<Case>(it->second.kind());
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return text::caseFolded(a) == text::caseFolded(b);
}

const std::vector<std::string>& languageList(const ASRModelDescriptor& descriptor) {
    return descriptor.supportedLanguages ? *descriptor.supportedLanguages : descriptor.languages;
}

std::string joined(std::string_view a, std::string_view b) {
    return std::string(a) + " · " + std::string(b);
}

ModelStatusRow statusOnly(StatusLineContent status, std::optional<ModelRowButton> button = {}) {
    ModelStatusRow row;
    row.kind = ModelStatusRow::Kind::status;
    row.status = std::move(status);
    row.button = std::move(button);
    return row;
}

ModelStatusRow spinner() {
    ModelStatusRow row;
    row.kind = ModelStatusRow::Kind::spinner;
    return row;
}

ModelRowButton removeButton(const std::string& id, const std::string& name, bool enabled) {
    return {"Remove Download", true, enabled, ModelRowAction::requestRemoval, id, name};
}

std::optional<ModelStatusRow> downloadRowIfAny(const ModelsPageState& state,
                                               const std::string& modelID) {
    if (auto progress = downloadInProgress(state, modelID)) {
        ModelStatusRow row;
        row.kind = ModelStatusRow::Kind::download;
        row.download = downloadRow(*progress, modelID, state.canRemoveDownloadedModels);
        return row;
    }
    return std::nullopt;
}

} // namespace

namespace ModelStatusLines {
StatusLineContent needsAttention() {
    return {"Needs attention", "exclamationmark.triangle.fill", Tone::warning};
}
StatusLineContent installed() {
    return {"Installed", "checkmark.circle.fill", Tone::success};
}
StatusLineContent notDownloaded() {
    return {"Not downloaded", "arrow.down.circle", Tone::neutral};
}
StatusLineContent downloadFailed() {
    return {"Download failed", "exclamationmark.triangle.fill", Tone::warning};
}
} // namespace ModelStatusLines

DownloadRowContent downloadRow(const DownloadProgress& progress, const std::string& modelID,
                               bool canRemoveDownloadedModels) {
    DownloadRowContent row;
    if (progress.totalBytes >= 1) {
        row.fraction = std::clamp(static_cast<double>(progress.completedBytes) /
                                      static_cast<double>(progress.totalBytes),
                                  0.0, 1.0);
    }
    row.amountLine = PreparationSummary::downloadAmount(progress).value_or(
        PreparationSummary::downloadDetail(progress));
    const bool showsDetail =
        progress.totalBytes >= 1 &&
        static_cast<double>(progress.completedBytes) / static_cast<double>(progress.totalBytes) >=
            0.01 &&
        progress.bytesPerSecond && *progress.bytesPerSecond > 0;
    row.detailLine = showsDetail ? PreparationSummary::downloadDetail(progress) : " ";
    row.cancel = {
        "Cancel Download", false, canRemoveDownloadedModels, ModelRowAction::cancelDownload,
        modelID,           ""};
    return row;
}

std::optional<DownloadProgress> downloadInProgress(const ModelsPageState& state,
                                                   const std::string& modelID) {
    std::vector<ModelManifest> order;
    try {
        order = ModelManifestCatalog::installationOrder(modelID, state.manifests);
    } catch (const Error&) {
        // No manifest (or a broken coupling): the state decides.
        return std::nullopt;
    }
    for (const ModelManifest& manifest : order) {
        if (auto progress = state.availability.state(manifest.modelID).progress()) {
            return progress;
        }
    }
    return std::nullopt;
}

ModelStatusRow recognitionStatusRow(const ModelsPageState& state) {
    const std::string& s = state.selectedASRModelID;
    if (auto row = downloadRowIfAny(state, s)) {
        return *row;
    }
    const auto r = readinessOf(state.modelReadiness, s);
    const bool installed = state.isInstalled(s);
    const bool repair = state.coupledResourcesNeedRepair.contains(s);
    const bool preparing = r == Case::preparing && !installed;

    std::optional<StatusLineContent> status;
    if (!preparing) {
        if (r == Case::failed || repair) {
            status = ModelStatusLines::needsAttention();
        } else if (installed || r == Case::ready) {
            status = ModelStatusLines::installed();
        } else {
            status = ModelStatusLines::notDownloaded();
        }
    }
    const bool needsAction = repair || !(preparing || installed || r == Case::ready);
    std::optional<ModelRowButton> button;
    if (needsAction) {
        button = ModelRowButton{r == Case::failed || repair ? "Retry Download" : "Download Model",
                                false,
                                state.canSwitchASRModel,
                                ModelRowAction::prepareRecognitionModel,
                                s,
                                ""};
    } else {
        const auto it = std::find_if(state.modelDescriptors.begin(), state.modelDescriptors.end(),
                                     [&](const ASRModelDescriptor& d) { return d.id == s; });
        if (it != state.modelDescriptors.end() && state.isInstalled(it->id)) {
            button = removeButton(it->id, it->displayName, state.canRemoveDownloadedModels);
        }
    }
    ModelStatusRow row = status ? statusOnly(*status) : spinner();
    row.button = std::move(button);
    return row;
}

ModelStatusRow diarizationStatusRow(const ModelsPageState& state,
                                    const DiarizationModelDescriptor& model) {
    if (auto row = downloadRowIfAny(state, model.id)) {
        return *row;
    }
    const auto r = readinessOf(state.diarizationReadiness, model.id);
    const bool installed = state.isInstalled(model.id);
    if (r == Case::preparing && !installed) {
        return spinner();
    }
    if (!installed && r != Case::ready) {
        return statusOnly(ModelStatusLines::notDownloaded(),
                          ModelRowButton{r == Case::failed ? "Retry Download" : "Download Model",
                                         false, !state.analysisRunning,
                                         ModelRowAction::prepareDiarizationModel, model.id, ""});
    }
    std::optional<ModelRowButton> button;
    if (installed) {
        button = removeButton(model.id, model.displayName, state.canRemoveDownloadedModels);
    }
    return statusOnly(ModelStatusLines::installed(), std::move(button));
}

ModelStatusRow voiceDetectionStatusRow(const ModelsPageState& state) {
    const VADModelDescriptor& v = state.vadDescriptor;
    if (auto row = downloadRowIfAny(state, v.id)) {
        return *row;
    }
    const std::string vID(ModelManifestCatalog::voiceActivityModelID);
    const Case r = state.vadReadiness.kind();
    const bool installed = state.isInstalled(vID);
    if (r == Case::preparing && !installed) {
        return spinner();
    }
    if (installed || r == Case::ready) {
        std::optional<ModelRowButton> button;
        if (installed) {
            button = removeButton(v.id, v.displayName, state.canRemoveDownloadedModels);
        }
        return statusOnly(ModelStatusLines::installed(), std::move(button));
    }
    return statusOnly(ModelStatusLines::notDownloaded(),
                      ModelRowButton{r == Case::failed ? "Retry Download" : "Download Model", false,
                                     true, ModelRowAction::prepareSpeechDetection, v.id, ""});
}

ModelStatusRow writingStyleStatusRow(const ModelsPageState& state) {
    const std::string k(ModelManifestCatalog::dictationCleanupModelID);
    if (state.cleanupModelInstallWaitMessage) {
        ModelStatusRow row;
        row.kind = ModelStatusRow::Kind::waiting;
        row.waitMessage = *state.cleanupModelInstallWaitMessage;
        row.button = ModelRowButton{"Cancel Download",
                                    false,
                                    state.canRemoveDownloadedModels,
                                    ModelRowAction::cancelDownload,
                                    k,
                                    ""};
        return row;
    }
    const ModelAssetState asset = state.availability.state(k);
    if (auto progress = asset.progress()) {
        ModelStatusRow row;
        row.kind = ModelStatusRow::Kind::download;
        row.download = downloadRow(*progress, k, state.canRemoveDownloadedModels);
        return row;
    }
    if (asset.kind() == ModelAssetState::Case::staged) {
        return spinner();
    }
    if (asset.isInstalled()) {
        return statusOnly(ModelStatusLines::installed());
    }
    const bool failed = asset.kind() == ModelAssetState::Case::failed;
    const bool stylesAvailable =
        isAvailable(DictationStyle::formal, std::string_view(state.transcriptionLanguage));
    return statusOnly(failed ? ModelStatusLines::downloadFailed()
                             : ModelStatusLines::notDownloaded(),
                      ModelRowButton{failed ? "Retry Download" : "Download Model", false,
                                     stylesAvailable && state.canRemoveDownloadedModels,
                                     ModelRowAction::retryCleanupModelInstall, k, ""});
}

// ---- The page --------------------------------------------------------------------------------

std::optional<ASRModelDescriptor> ModelsPresentation::selectedDescriptor() const {
    for (const auto& d : state.modelDescriptors) {
        if (d.id == state.selectedASRModelID) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<DiarizationModelDescriptor>
ModelsPresentation::selectedDiarizationDescriptor() const {
    if (!state.selectedDiarizationModelID) {
        return std::nullopt;
    }
    for (const auto& d : state.diarizationDescriptors) {
        if (d.id == *state.selectedDiarizationModelID) {
            return d;
        }
    }
    return std::nullopt;
}

ModelsGroupHeader ModelsPresentation::transcriptionHeader() const {
    const auto selected = selectedDescriptor();
    return {"Transcription", selected ? pickerName(*selected) : "No model selected"};
}

ModelsGroupHeader ModelsPresentation::speakerSeparationHeader() const {
    const auto selected = selectedDiarizationDescriptor();
    return {"Speaker separation", selected ? selected->displayName : "Off"};
}

ModelsGroupHeader ModelsPresentation::voiceDetectionHeader() const {
    return {"Voice detection", state.vadDescriptor.displayName};
}

ModelsGroupHeader ModelsPresentation::writingStyleHeader() const {
    return {"Writing style", std::string(writingStyleName)};
}

std::optional<std::string>
ModelsPresentation::asrAvailability(const ASRModelDescriptor& descriptor) const {
    if (descriptor.unavailableReason) {
        return descriptor.unavailableReason;
    }
    if (descriptor.minimumMacOSMajorVersion && state.systemMajorVersion &&
        *state.systemMajorVersion < *descriptor.minimumMacOSMajorVersion) {
        return "Requires macOS " + std::to_string(*descriptor.minimumMacOSMajorVersion);
    }
    const auto& languages = languageList(descriptor);
    if (std::any_of(languages.begin(), languages.end(), [&](const std::string& language) {
            return equalsIgnoringCase(language, state.transcriptionLanguage);
        })) {
        return std::nullopt;
    }
    return "Not available in " + state.transcriptionLanguage;
}

std::vector<ModelChooserOption> ModelsPresentation::transcriptionOptions() const {
    std::vector<ASRModelDescriptor> sorted = state.modelDescriptors;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return pickerOrder(a) < pickerOrder(b); });
    std::vector<ModelChooserOption> options;
    for (const auto& d : sorted) {
        options.push_back(
            {d.id, pickerName(d), d.detail, d.highlight, asrAvailability(d), pickerFamily(d)});
    }
    return options;
}

std::optional<ModelDetail> ModelsPresentation::transcriptionDetail(const std::string& id) const {
    for (const auto& d : state.modelDescriptors) {
        if (d.id != id) {
            continue;
        }
        ModelDetail detail;
        detail.title = pickerName(d);
        detail.detail = d.detail;
        detail.size = formattedFileSize(d.approximateDownloadBytes);
        if (d.performanceProfile) {
            detail.speed = d.performanceProfile->speedRating();
            detail.accuracy = d.performanceProfile->accuracyRating();
        }
        detail.steps = 10;
        detail.unavailableReason = asrAvailability(d);
        detail.isInstalled = state.isInstalled(d.id);
        detail.highlight = d.highlight;
        detail.modelName = checkpointName(d);
        return detail;
    }
    return std::nullopt;
}

std::vector<std::string> ModelsPresentation::transcriptionLanguages() const {
    std::vector<std::string> languages;
    for (const auto& d : state.modelDescriptors) {
        for (const std::string& language : languageList(d)) {
            if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
                languages.push_back(language);
            }
        }
    }
    const text::Locale locale = text::Locale::current();
    std::stable_sort(languages.begin(), languages.end(), [&](const auto& a, const auto& b) {
        return text::localizedStandardCompare(a, b, locale) < 0;
    });
    return languages;
}

std::vector<RatingBarContent> ModelsPresentation::transcriptionRatings() const {
    const auto selected = selectedDescriptor();
    if (!selected || !selected->performanceProfile) {
        return {};
    }
    return {{"Speed", selected->performanceProfile->speedRating(), 10},
            {"Accuracy", selected->performanceProfile->accuracyRating(), 10}};
}

std::string ModelsPresentation::selectedASRMetadata() const {
    const auto selected = selectedDescriptor();
    if (!selected) {
        return "No model selected";
    }
    return joined(selected->detail, formattedFileSize(selected->approximateDownloadBytes));
}

std::vector<ModelChooserOption> ModelsPresentation::speakerSeparationOptions() const {
    std::vector<ModelChooserOption> options;
    options.push_back(
        {"", "Off", std::string(offDetail), std::nullopt, std::nullopt, std::nullopt});
    for (const auto& d : state.diarizationDescriptors) {
        options.push_back(
            {d.id, d.displayName, d.detail, std::nullopt, std::nullopt, std::nullopt});
    }
    return options;
}

ModelDetail ModelsPresentation::speakerSeparationDetail(const std::string& id) const {
    for (const auto& d : state.diarizationDescriptors) {
        if (!id.empty() && d.id == id) {
            ModelDetail detail;
            detail.title = d.displayName;
            detail.detail = d.detail;
            detail.size = formattedFileSize(d.approximateDownloadBytes);
            detail.speed = d.speedRating;
            detail.accuracy = d.accuracyRating;
            detail.steps = 5;
            detail.isInstalled = state.isInstalled(d.id);
            return detail;
        }
    }
    ModelDetail off;
    off.title = "Off";
    off.detail = std::string(offDetail);
    off.steps = 5;
    return off;
}

std::vector<RatingBarContent> ModelsPresentation::speakerSeparationRatings() const {
    std::vector<RatingBarContent> bars;
    if (const auto selected = selectedDiarizationDescriptor()) {
        if (selected->speedRating) {
            bars.push_back({"Speed", *selected->speedRating, 5});
        }
        if (selected->accuracyRating) {
            bars.push_back({"Accuracy", *selected->accuracyRating, 5});
        }
    }
    return bars;
}

std::string ModelsPresentation::selectedDiarizationMetadata() const {
    const auto selected = selectedDiarizationDescriptor();
    if (!selected) {
        return "Do not add speaker labels.";
    }
    return joined(selected->detail, formattedFileSize(selected->approximateDownloadBytes));
}

std::vector<RatingBarContent> ModelsPresentation::voiceDetectionRatings() const {
    return {{"Speed", state.vadDescriptor.speedRating.value_or(3), 5},
            {"Accuracy", state.vadDescriptor.accuracyRating.value_or(3), 5}};
}

std::string ModelsPresentation::voiceDetectionMetadata() const {
    return joined(state.vadDescriptor.detail,
                  formattedFileSize(state.vadDescriptor.approximateDownloadBytes));
}

std::string ModelsPresentation::writingStyleMetadata() const {
    const auto it = state.manifests.find(ModelManifestCatalog::dictationCleanupModelID);
    const std::int64_t bytes = it == state.manifests.end() ? 0 : it->second.totalByteSize();
    return joined(writingStyleDetail, formattedFileSize(bytes));
}

std::optional<std::string> ModelsPresentation::writingStyleNotice() const {
    if (state.cleanupModelInstallWaitMessage) {
        return "Download the required speech models above to continue.";
    }
    if (!isAvailable(DictationStyle::formal, std::string_view(state.transcriptionLanguage))) {
        return "Available only in English.";
    }
    return std::nullopt;
}

std::string ModelsPresentation::removalTitle(const std::optional<std::string>& pendingTitle) {
    return pendingTitle ? "Remove " + *pendingTitle + "?" : "Remove model?";
}

} // namespace vell
