#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <cmath>
#include <utility>

namespace vell {

MeetingCaptureArtifact::MeetingCaptureArtifact(
    ArtifactID id, SessionID sessionID, Date startedAt, Date endedAt,
    std::optional<CapturedAudioArtifact> systemAudio,
    std::optional<CapturedAudioArtifact> microphoneAudio,
    std::optional<CapturedAudioArtifact> rawMicrophoneAudio,
    std::optional<MeetingMicrophoneProcessing> microphoneProcessing,
    std::optional<std::string> microphoneProcessingIssue,
    std::optional<std::vector<MeetingCaptureIssue>> issues,
    std::optional<MeetingCaptureContext> context,
    std::optional<std::vector<MeetingRecordingPause>> pauses)
    : id(id), sessionID(sessionID), startedAt(startedAt), endedAt(endedAt),
      systemAudio(std::move(systemAudio)), microphoneAudio(std::move(microphoneAudio)),
      rawMicrophoneAudio(std::move(rawMicrophoneAudio)), microphoneProcessing(microphoneProcessing),
      microphoneProcessingIssue(std::move(microphoneProcessingIssue)), issues(std::move(issues)),
      context(std::move(context)), pauses(std::move(pauses)) {
    if (this->pauses && this->pauses->empty()) {
        this->pauses.reset();
    }
}

std::optional<std::string> MeetingCaptureArtifact::captureWarning() const {
    if (!issues || issues->empty()) {
        return std::nullopt;
    }
    return std::string("Recording was interrupted. Available audio was saved.");
}

std::vector<MeetingTranscriptionJob> MeetingCaptureArtifact::audioTracks() const {
    std::vector<MeetingTranscriptionJob> jobs;
    if (systemAudio) {
        jobs.push_back({MeetingAudioTrackKind::system, *systemAudio, std::nullopt, std::nullopt});
    }
    if (microphoneAudio) {
        jobs.push_back(
            {MeetingAudioTrackKind::microphone, *microphoneAudio, std::nullopt, std::nullopt});
    }
    return jobs;
}

std::optional<CapturedAudioArtifact> MeetingCaptureArtifact::primaryAudio() const {
    if (systemAudio) {
        return systemAudio;
    }
    if (microphoneAudio) {
        return microphoneAudio;
    }
    return rawMicrophoneAudio;
}

double MeetingCaptureArtifact::duration() const {
    const double seconds = endedAt - startedAt;
    return seconds > 0 ? seconds : 0.0; // also 0 for a difference that is not a number
}

bool operator==(const MeetingCaptureArtifact& a, const MeetingCaptureArtifact& b) {
    return a.id == b.id && a.sessionID == b.sessionID && a.startedAt == b.startedAt &&
           a.endedAt == b.endedAt && a.systemAudio == b.systemAudio &&
           a.microphoneAudio == b.microphoneAudio && a.rawMicrophoneAudio == b.rawMicrophoneAudio &&
           a.microphoneProcessing == b.microphoneProcessing &&
           equalValues(a.microphoneProcessingIssue, b.microphoneProcessingIssue) &&
           a.issues == b.issues && a.context == b.context && a.pauses == b.pauses;
}

void encode(JSONEncoder& encoder, const MeetingCaptureArtifact& capture) {
    encoder.field("id", capture.id);
    encoder.field("sessionID", capture.sessionID);
    encoder.field("startedAt", capture.startedAt);
    encoder.field("endedAt", capture.endedAt);
    encoder.field("systemAudio", capture.systemAudio);
    encoder.field("microphoneAudio", capture.microphoneAudio);
    encoder.field("rawMicrophoneAudio", capture.rawMicrophoneAudio);
    encoder.field("microphoneProcessing", capture.microphoneProcessing);
    encoder.field("microphoneProcessingIssue", capture.microphoneProcessingIssue);
    encoder.field("issues", capture.issues);
    encoder.field("context", capture.context);
    encoder.field("pauses", capture.pauses);
}

void decode(const JSONDecoder& decoder, MeetingCaptureArtifact& capture) {
    // Field by field rather than through the constructor: a stored empty pause list stays.
    MeetingCaptureArtifact result;
    decoder.field("id", result.id);
    decoder.field("sessionID", result.sessionID);
    decoder.field("startedAt", result.startedAt);
    decoder.field("endedAt", result.endedAt);
    decoder.field("systemAudio", result.systemAudio);
    decoder.field("microphoneAudio", result.microphoneAudio);
    decoder.field("rawMicrophoneAudio", result.rawMicrophoneAudio);
    decoder.field("microphoneProcessing", result.microphoneProcessing);
    decoder.field("microphoneProcessingIssue", result.microphoneProcessingIssue);
    decoder.field("issues", result.issues);
    decoder.field("context", result.context);
    decoder.field("pauses", result.pauses);
    capture = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::MeetingCaptureArtifact>::operator()(
    const vell::MeetingCaptureArtifact& capture) const noexcept {
    return vell::hashValues(
        capture.id, capture.sessionID, capture.startedAt, capture.endedAt, capture.systemAudio,
        capture.microphoneAudio, capture.rawMicrophoneAudio, capture.microphoneProcessing,
        capture.microphoneProcessingIssue, capture.issues, capture.context, capture.pauses);
}
