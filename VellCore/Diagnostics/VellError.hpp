#pragma once

// The user-facing error of dictation capture, recognition, vocabulary processing, local storage
// and meeting capture. Its message is what the user sees; the optional cause that five cases
// carry is the classification for the event log and reports and never part of the message.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Dictation/VocabularyMechanism.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

class VellError : public Error {
public:
    enum class Case {
        // With a detail (or, for vocabularyFailure, its four fields) and an optional cause.
        microphoneUnavailable,
        modelUnavailable,
        vocabularyFailure,
        storageFailure,
        meetingCaptureFailure,
        // Without payload.
        microphonePermissionDenied,
        recordingAlreadyActive,
        noActiveRecording,
        recordingTooShort,
        noSpeechDetected,
        emptyTranscript,
        incompleteTranscript,
        systemAudioPermissionDenied,
        meetingCaptureAlreadyActive,
        noActiveMeetingCapture,
    };

    // The payload of `vocabularyFailure`.
    struct VocabularyFailure {
        std::string modelID;
        VocabularyMechanism mechanism = VocabularyMechanism::none;
        std::string dictionaryRevision;
        std::string reason;
    };

    static VellError microphoneUnavailable(std::string detail,
                                           std::optional<DiagnosticCause> cause);
    static VellError modelUnavailable(std::string detail, std::optional<DiagnosticCause> cause);
    static VellError vocabularyFailure(std::string modelID, VocabularyMechanism mechanism,
                                       std::string dictionaryRevision, std::string reason,
                                       std::optional<DiagnosticCause> cause);
    static VellError storageFailure(std::string detail, std::optional<DiagnosticCause> cause);
    static VellError meetingCaptureFailure(std::string detail,
                                           std::optional<DiagnosticCause> cause);
    static VellError microphonePermissionDenied();
    static VellError recordingAlreadyActive();
    static VellError noActiveRecording();
    static VellError recordingTooShort();
    static VellError noSpeechDetected();
    static VellError emptyTranscript();
    static VellError incompleteTranscript();
    static VellError systemAudioPermissionDenied();
    static VellError meetingCaptureAlreadyActive();
    static VellError noActiveMeetingCapture();

    Case errorCase() const { return case_; }
    // The detail of microphoneUnavailable, modelUnavailable, storageFailure and
    // meetingCaptureFailure; empty for the other cases.
    const std::string& detail() const { return detail_; }
    // The payload of vocabularyFailure; nullopt for the other cases.
    const std::optional<VocabularyFailure>& vocabularyFailure() const { return vocabulary_; }
    // The cause carried by the five payload cases (itself optional); nullopt for the others.
    const std::optional<DiagnosticCause>& cause() const { return cause_; }
    // The message the user sees (the same text as `what()`).
    const std::string& errorDescription() const { return message(); }

private:
    VellError(Case errorCase, std::string message, std::string detail,
              std::optional<VocabularyFailure> vocabulary, std::optional<DiagnosticCause> cause);

    Case case_;
    std::string detail_;
    std::optional<VocabularyFailure> vocabulary_;
    std::optional<DiagnosticCause> cause_;
};

} // namespace vell
