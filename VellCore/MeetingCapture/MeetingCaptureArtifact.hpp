#pragma once

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Diagnostics/TransientDiagnostics.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/MeetingRecordingClock.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureContext.hpp"
#include "VellCore/MeetingCapture/MeetingMicrophoneProcessing.hpp"
#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vell {

// One finished meeting recording: its identity and session, when it started and ended, the
// audio files it left, how the microphone was processed, the problems noticed, the context it
// was started with and the user's pauses. The capture engine writes its JSON form as
// "capture.json" beside the audio files; the store keeps the same form. Identified by `id`.
//
// The persisted fields are fixed once made (a changed capture is a new value). The per-track
// failure causes travel with the value in memory only: they are never written, compared or
// hashed, and a capture read back from storage has none.
struct MeetingCaptureArtifact {
    using TrackFailureCauses = std::map<MeetingAudioTrackKind, DiagnosticCause>;

    ArtifactID id;
    SessionID sessionID;
    Date startedAt;
    Date endedAt;
    // The system audio output (the remote side of the call).
    std::optional<CapturedAudioArtifact> systemAudio;
    // The microphone track meant for transcription (processed as `microphoneProcessing` says).
    std::optional<CapturedAudioArtifact> microphoneAudio;
    // The unprocessed microphone kept beside it as a backup.
    std::optional<CapturedAudioArtifact> rawMicrophoneAudio;
    std::optional<MeetingMicrophoneProcessing> microphoneProcessing;
    // Why voice processing was bypassed, could not be enabled or stopped.
    std::optional<std::string> microphoneProcessingIssue;
    // In the order the capture engine listed them.
    std::optional<std::vector<MeetingCaptureIssue>> issues;
    std::optional<MeetingCaptureContext> context;
    std::optional<std::vector<MeetingRecordingPause>> pauses;

    MeetingCaptureArtifact() = default;
    // Stores every argument unchanged, except that an empty `pauses` list is stored as absent.
    MeetingCaptureArtifact(ArtifactID id, SessionID sessionID, Date startedAt, Date endedAt,
                           std::optional<CapturedAudioArtifact> systemAudio,
                           std::optional<CapturedAudioArtifact> microphoneAudio,
                           std::optional<CapturedAudioArtifact> rawMicrophoneAudio,
                           std::optional<MeetingMicrophoneProcessing> microphoneProcessing,
                           std::optional<std::string> microphoneProcessingIssue,
                           std::optional<std::vector<MeetingCaptureIssue>> issues,
                           std::optional<MeetingCaptureContext> context,
                           std::optional<std::vector<MeetingRecordingPause>> pauses);

    // For each track whose capture failed, the classified cause. Set by whoever finalised the
    // recording, right after making the value.
    const std::optional<TrackFailureCauses>& trackFailureCauses() const {
        return transientTrackFailures_.value;
    }
    void setTrackFailureCauses(std::optional<TrackFailureCauses> causes) {
        transientTrackFailures_.value = std::move(causes);
    }

    // "Recording was interrupted. Available audio was saved." when any issue was noticed.
    std::optional<std::string> captureWarning() const;
    // The tracks to transcribe: system audio first, then the microphone track; the raw backup
    // never takes part.
    std::vector<MeetingTranscriptionJob> audioTracks() const;
    // The one file that stands for the whole recording: system audio, else the microphone
    // track, else the raw backup.
    std::optional<CapturedAudioArtifact> primaryAudio() const;
    // Seconds from start to end; 0 when the end lies before the start.
    double duration() const;

    // The persisted fields in order; the failure causes take no part.
    friend bool operator==(const MeetingCaptureArtifact& a, const MeetingCaptureArtifact& b);

private:
    TransientDiagnostics<TrackFailureCauses> transientTrackFailures_;
};

// Keys are the field names; "id", "sessionID", "startedAt" and "endedAt" always written and
// required, the other eight written only when present and read as absent when missing or null.
// A stored empty "pauses" array reads as a present, empty list. An unknown processing or issue
// value fails the whole capture.
void encode(JSONEncoder& encoder, const MeetingCaptureArtifact& capture);
void decode(const JSONDecoder& decoder, MeetingCaptureArtifact& capture);

} // namespace vell

template <> struct std::hash<vell::MeetingCaptureArtifact> {
    std::size_t operator()(const vell::MeetingCaptureArtifact& capture) const noexcept;
};
