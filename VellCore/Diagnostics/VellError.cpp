#include "VellCore/Diagnostics/VellError.hpp"

#include <utility>

namespace vell {

VellError::VellError(Case errorCase, std::string message, std::string detail,
                     std::optional<VocabularyFailure> vocabulary,
                     std::optional<DiagnosticCause> cause)
    : Error(std::move(message)), case_(errorCase), detail_(std::move(detail)),
      vocabulary_(std::move(vocabulary)), cause_(std::move(cause)) {}

VellError VellError::microphoneUnavailable(std::string detail,
                                           std::optional<DiagnosticCause> cause) {
    std::string message = "The selected microphone is unavailable: " + detail;
    return VellError(Case::microphoneUnavailable, std::move(message), std::move(detail),
                     std::nullopt, cause);
}

VellError VellError::modelUnavailable(std::string detail, std::optional<DiagnosticCause> cause) {
    std::string message = "The selected model is unavailable: " + detail;
    return VellError(Case::modelUnavailable, std::move(message), std::move(detail), std::nullopt,
                     cause);
}

VellError VellError::vocabularyFailure(std::string modelID, VocabularyMechanism mechanism,
                                       std::string dictionaryRevision, std::string reason,
                                       std::optional<DiagnosticCause> cause) {
    std::string message = "Vocabulary processing failed for ";
    message += modelID;
    message += " using ";
    message += displayName(mechanism);
    message += " ";
    message += "(dictionary ";
    message += dictionaryRevision;
    message += "): ";
    message += reason;
    return VellError(Case::vocabularyFailure, std::move(message), std::string(),
                     VocabularyFailure{std::move(modelID), mechanism, std::move(dictionaryRevision),
                                       std::move(reason)},
                     cause);
}

VellError VellError::storageFailure(std::string detail, std::optional<DiagnosticCause> cause) {
    std::string message = "Vell One could not save its local data: " + detail;
    return VellError(Case::storageFailure, std::move(message), std::move(detail), std::nullopt,
                     cause);
}

VellError VellError::meetingCaptureFailure(std::string detail,
                                           std::optional<DiagnosticCause> cause) {
    std::string message = "Vell One could not capture the meeting: " + detail;
    return VellError(Case::meetingCaptureFailure, std::move(message), std::move(detail),
                     std::nullopt, cause);
}

#define VELL_ERROR_WITHOUT_PAYLOAD(name, text)                                                     \
    VellError VellError::name() {                                                                  \
        return VellError(Case::name, text, std::string(), std::nullopt, std::nullopt);             \
    }

VELL_ERROR_WITHOUT_PAYLOAD(microphonePermissionDenied, "Microphone access is required to dictate.")
VELL_ERROR_WITHOUT_PAYLOAD(recordingAlreadyActive, "A recording is already active.")
VELL_ERROR_WITHOUT_PAYLOAD(noActiveRecording, "There is no active recording to stop.")
VELL_ERROR_WITHOUT_PAYLOAD(recordingTooShort,
                           "The recording was too short. Hold the shortcut while you speak.")
VELL_ERROR_WITHOUT_PAYLOAD(noSpeechDetected,
                           "No speech was detected. Check the selected microphone and try again.")
VELL_ERROR_WITHOUT_PAYLOAD(emptyTranscript, "The selected model did not recognize any speech.")
VELL_ERROR_WITHOUT_PAYLOAD(incompleteTranscript,
                           "The speech model stopped before finishing the transcription.")
VELL_ERROR_WITHOUT_PAYLOAD(systemAudioPermissionDenied,
                           "Screen & System Audio access is required to capture meeting audio.")
VELL_ERROR_WITHOUT_PAYLOAD(meetingCaptureAlreadyActive, "A meeting capture is already active.")
VELL_ERROR_WITHOUT_PAYLOAD(noActiveMeetingCapture, "There is no active meeting capture to stop.")

#undef VELL_ERROR_WITHOUT_PAYLOAD

} // namespace vell
