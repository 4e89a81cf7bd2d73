#include "VellMac/AppModel/DictationStatus.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Models/ModelAvailability.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include <fmt/format.h>

namespace vell {
namespace {

using Tone = DictationFailureCopy::Tone;

constexpr std::string_view warning = "exclamationmark.triangle.fill";

struct PrefixEntry {
    std::string_view prefix, title;
    Tone tone;
    std::string_view symbol;
};

constexpr PrefixEntry failurePrefixes[] = {
    {"Couldn\u2019t insert or copy the transcript. ", "Text wasn\u2019t delivered", Tone::error,
     "doc.on.clipboard"},
    {"Couldn\u2019t copy the transcript. ", "Couldn\u2019t copy transcript", Tone::error,
     "doc.on.clipboard"},
    {"No speech was detected. ", "No speech detected", Tone::error, warning},
    {"The recording was too short. ", "Recording too short", Tone::error, warning},
    {"Microphone permission is required. ", "Microphone access needed", Tone::error, warning},
    {"The selected microphone is unavailable: ", "Microphone unavailable", Tone::error, warning},
    {"No model is downloaded. ", "Model required", Tone::error, warning},
    {"Your Mac ran out of disk space. ", "Your Mac is out of space", Tone::error, warning},
    {"A model is still downloading. ", "Almost ready", Tone::status, "arrow.down.circle.fill"},
    {"The model is still getting ready. ", "Almost ready", Tone::status, "hourglass"},
    {"The selected ASR adapter is unavailable. ", "Transcription unavailable", Tone::error,
     warning},
    {"Another recording is still active. ", "Recording in progress", Tone::status, "mic.fill"},
    {"The recording session was interrupted. ", "Recording interrupted", Tone::error, warning},
};

} // namespace

DictationFailureCopy DictationFailureCopy::fromMessage(std::string_view message,
                                                       std::string_view fallbackTitle) {
    for (const auto& entry : failurePrefixes) {
        if (message.starts_with(entry.prefix)) {
            const std::string_view rest = message.substr(entry.prefix.size());
            return {std::string(entry.title), std::string(rest.empty() ? message : rest),
                    entry.tone, std::string(entry.symbol)};
        }
    }
    return {std::string(fallbackTitle), std::string(message), Tone::error, std::string(warning)};
}

DictationFailureCopy copy(DictationStatusNotice notice) {
    switch (notice) {
    case DictationStatusNotice::meetingCaptureActive:
        return {"Can\u2019t dictate while notetaking", "Finish the note before starting dictation.",
                Tone::status, "info.circle.fill"};
    case DictationStatusNotice::dictionaryUnavailable:
        return {"Custom vocabulary unavailable", "It won\u2019t block transcription.", Tone::status,
                "info.circle.fill"};
    case DictationStatusNotice::styleUnavailable:
        return {"Style wasn\u2019t applied", "Your original transcript was used.", Tone::status,
                "info.circle.fill"};
    case DictationStatusNotice::historyNotSaved:
        return {"Transcript ready", "It wasn\u2019t saved to History.", Tone::error,
                std::string(warning)};
    case DictationStatusNotice::deliveryUnconfirmed:
        break;
    }
    return {"Check the destination",
            "The text may already be there. If it\u2019s missing, choose Copy Latest Transcript.",
            Tone::status, "doc.on.clipboard"};
}

std::string refusalMessage(const ModelStoreError& error,
                           const std::optional<ASRModelDescriptor>& descriptor,
                           std::optional<double> remainingSeconds) {
    using Case = ModelStoreError::Case;
    const std::string modelName = descriptor ? descriptor->displayName : "This model";
    switch (error.kind()) {
    case Case::manifestUnavailable:
        return "Choose a transcription model.";
    case Case::languageUnsupported:
        return "Choose a model available in " +
               error.get<ModelStoreError::LanguageUnsupported>()->language + ".";
    case Case::modelUnsupported:
        return error.get<ModelStoreError::ModelUnsupported>()->reason;
    case Case::coreMLLoad:
    case Case::runtimeLoad:
        return modelName + " could not load. Repair it in Models and try again.";
    case Case::modelNotLoaded:
        return "The model is still getting ready. Try again in a moment.";
    case Case::modelStillDownloading:
        if (remainingSeconds) {
            return "A model is still downloading. About " +
                   PreparationSummary::approximateDuration(*remainingSeconds) + " left.";
        }
        return "A model is still downloading. Try again in a minute.";
    case Case::unsupportedOS:
        return fmt::format("{} requires macOS {} or newer.", modelName,
                           error.get<ModelStoreError::UnsupportedOS>()->required);
    case Case::insufficientDisk:
        return "There is not enough disk space. " + error.errorDescription();
    case Case::diskFull:
        return error.errorDescription();
    default:
        return "No model is downloaded. Go to Models and download one before recording.";
    }
}

std::string voiceDetectionRefusalMessage(const ModelStoreError& error) {
    switch (error.kind()) {
    case ModelStoreError::Case::modelNotLoaded:
        return "The model is still getting ready. Voice detection will be ready shortly.";
    case ModelStoreError::Case::modelStillDownloading:
        return "A model is still downloading. Voice detection will be ready shortly.";
    default:
        break;
    }
    const std::string& description = error.errorDescription();
    return "Voice detection isn't ready. " +
           (description.empty() ? std::string("Try the voice detection download again in Models.")
                                : description);
}

std::string captureFailureMessage(const std::exception& error, bool recordingPreserved) {
    const auto cause = AppFailureClassifier::cause(error);
    std::string text = cause && cause->reason() == DiagnosticCause::Reason::storageFull
                           ? "Your Mac ran out of disk space. Free some space, then try again."
                           : std::string(error.what());
    // Some messages already say it (the missing recogniser's); the sentence is shown once.
    constexpr std::string_view preserved = " Your recording was preserved.";
    if (recordingPreserved && !text.ends_with(preserved.substr(1))) {
        text += preserved;
    }
    return text;
}

std::optional<std::string>
cleanupModelInstallWaitMessage(const std::optional<std::set<std::string>>& pendingDependencies,
                               const ModelAvailabilityMap& availability,
                               const std::string& selectedASRModelID) {
    if (!pendingDependencies) {
        return std::nullopt;
    }
    std::vector<std::string> waiting;
    for (const auto& id : *pendingDependencies) {
        if (!availability.state(id).isInstalled()) {
            waiting.push_back(id);
        }
    }
    if (waiting.empty()) {
        return std::nullopt;
    }
    if (waiting.size() > 1) {
        return "Waiting for speech models";
    }
    if (waiting.front() == selectedASRModelID) {
        return "Waiting for transcription model";
    }
    if (waiting.front() == ModelManifestCatalog::voiceActivityModelID) {
        return "Waiting for voice detection";
    }
    return "Waiting for speaker separation";
}

} // namespace vell
