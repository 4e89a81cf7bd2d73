#include "VellCore/Diagnostics/VellError.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;

TEST(VellError, MessagesOfEveryCase) {
    const DiagnosticCause cause(Reason::storageCorrupt, Domain::sqlite, 11);
    struct Case {
        VellError error;
        VellError::Case expectedCase;
        std::string message;
    };
    const std::vector<Case> cases = {
        {VellError::microphoneUnavailable("USB Mic", cause), VellError::Case::microphoneUnavailable,
         "The selected microphone is unavailable: USB Mic"},
        {VellError::modelUnavailable("parakeet-v3", std::nullopt),
         VellError::Case::modelUnavailable, "The selected model is unavailable: parakeet-v3"},
        {VellError::storageFailure("", cause), VellError::Case::storageFailure,
         "Vell One could not save its local data: "},
        {VellError::meetingCaptureFailure("This recording cannot pause.", std::nullopt),
         VellError::Case::meetingCaptureFailure,
         "Vell One could not capture the meeting: This recording cannot pause."},
        {VellError::microphonePermissionDenied(), VellError::Case::microphonePermissionDenied,
         "Microphone access is required to dictate."},
        {VellError::recordingAlreadyActive(), VellError::Case::recordingAlreadyActive,
         "A recording is already active."},
        {VellError::noActiveRecording(), VellError::Case::noActiveRecording,
         "There is no active recording to stop."},
        {VellError::recordingTooShort(), VellError::Case::recordingTooShort,
         "The recording was too short. Hold the shortcut while you speak."},
        {VellError::noSpeechDetected(), VellError::Case::noSpeechDetected,
         "No speech was detected. Check the selected microphone and try again."},
        {VellError::emptyTranscript(), VellError::Case::emptyTranscript,
         "The selected model did not recognize any speech."},
        {VellError::incompleteTranscript(), VellError::Case::incompleteTranscript,
         "The speech model stopped before finishing the transcription."},
        {VellError::systemAudioPermissionDenied(), VellError::Case::systemAudioPermissionDenied,
         "Screen & System Audio access is required to capture meeting audio."},
        {VellError::meetingCaptureAlreadyActive(), VellError::Case::meetingCaptureAlreadyActive,
         "A meeting capture is already active."},
        {VellError::noActiveMeetingCapture(), VellError::Case::noActiveMeetingCapture,
         "There is no active meeting capture to stop."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.expectedCase);
        EXPECT_EQ(c.error.errorDescription(), c.message);
        EXPECT_EQ(std::string(c.error.what()), c.message);
    }
}

TEST(VellError, VocabularyFailureMessageNamesTheMechanism) {
    struct Case {
        VocabularyMechanism mechanism;
        const char* message;
    };
    const Case cases[] = {
        {VocabularyMechanism::none,
         "Vocabulary processing failed for M using No model vocabulary (dictionary R): X"},
        {VocabularyMechanism::auxiliaryCTC,
         "Vocabulary processing failed for M using Auxiliary acoustic CTC (dictionary R): X"},
        {VocabularyMechanism::modelBundledCTCHead,
         "Vocabulary processing failed for M using Model-bundled CTC head (dictionary R): X"},
        {VocabularyMechanism::promptBiasing,
         "Vocabulary processing failed for M using Prompt vocabulary (dictionary R): X"},
        {VocabularyMechanism::decoderBiasing,
         "Vocabulary processing failed for M using Decoder vocabulary (dictionary R): X"},
    };
    for (const auto& c : cases) {
        const auto error = VellError::vocabularyFailure("M", c.mechanism, "R", "X", std::nullopt);
        EXPECT_EQ(error.errorDescription(), c.message);
        ASSERT_TRUE(error.vocabularyFailure());
        EXPECT_EQ(error.vocabularyFailure()->modelID, "M");
        EXPECT_EQ(error.vocabularyFailure()->mechanism, c.mechanism);
        EXPECT_EQ(error.vocabularyFailure()->dictionaryRevision, "R");
        EXPECT_EQ(error.vocabularyFailure()->reason, "X");
    }
}

TEST(VellError, CauseTravelsBesideTheMessageNeverInIt) {
    const DiagnosticCause cause(Reason::microphoneStartupTimeout, Domain::none, std::nullopt);
    const auto withCause = VellError::microphoneUnavailable("startup exceeded 5 seconds", cause);
    const auto without =
        VellError::microphoneUnavailable("startup exceeded 5 seconds", std::nullopt);
    EXPECT_EQ(withCause.errorDescription(), without.errorDescription());
    EXPECT_EQ(withCause.cause(), cause);
    EXPECT_EQ(without.cause(), std::nullopt);
    EXPECT_EQ(withCause.detail(), "startup exceeded 5 seconds");
    EXPECT_EQ(VellError::recordingTooShort().cause(), std::nullopt);
    EXPECT_FALSE(VellError::recordingTooShort().vocabularyFailure());

    // Thrown and caught as the system's error base.
    try {
        throw VellError::storageFailure(
            "A stored value is missing.",
            DiagnosticCause(Reason::storageRecordMissing, Domain::none, std::nullopt));
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(),
                     "Vell One could not save its local data: A stored value is missing.");
        const auto* vellError = dynamic_cast<const VellError*>(&error);
        ASSERT_NE(vellError, nullptr);
        EXPECT_EQ(vellError->cause()->reason(), Reason::storageRecordMissing);
    }
}

} // namespace
} // namespace vell
