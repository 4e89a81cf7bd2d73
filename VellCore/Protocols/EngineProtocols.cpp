#include "VellCore/Protocols/ASRTranscriptionSession.hpp"
#include "VellCore/Protocols/StreamingDiarizationEngine.hpp"
#include "VellCore/Protocols/StreamingVoiceActivityEngine.hpp"

namespace vell {

// ---- ASRTranscriptionSession ----

bool ASRTranscriptionSession::vocabularyPreparationFailed() const {
    return false;
}

MeetingRecognitionPolicy ASRTranscriptionSession::defaultMeetingPolicy() {
    MeetingRecognitionPolicy policy;
    policy.contentDuration = 14.0;
    policy.leftContext = 0.0;
    policy.rightContext = 0.0;
    policy.previewInterval = std::nullopt;
    policy.endpointPadding = 0.2;
    policy.timing = TranscriptTimingPrecision::segment;
    return policy;
}

MeetingRecognitionPolicy ASRTranscriptionSession::meetingPolicy() const {
    return defaultMeetingPolicy();
}

Task<TranscriptArtifact>
ASRTranscriptionSession::transcribeMeetingWindow(CapturedAudioArtifact audio,
                                                 ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor());
    co_return co_await transcribe(std::move(audio), std::move(progress));
}

// ---- StreamingVoiceActivityEngine ----

Task<void> StreamingVoiceActivityEngine::repair(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor());
    co_await prepare(std::move(progress));
}

Task<std::shared_ptr<StreamingVoiceActivitySession>>
StreamingVoiceActivityEngine::makeSession(SpeechChunkingConfiguration) {
    co_await resumeOn(executor());
    co_return co_await makeSession();
}

// ---- StreamingDiarizationEngine ----

Task<std::optional<double>> StreamingDiarizationEngine::settledDuration() {
    co_await resumeOn(executor());
    co_return std::nullopt;
}

} // namespace vell
