#include "VellCore/Protocols/MeetingCapturing.hpp"

namespace vell {

VellError MeetingCapturing::cannotPauseError() {
    return VellError::meetingCaptureFailure("This recording cannot pause.",
                                            DiagnosticCause(DiagnosticCause::Reason::unavailable,
                                                            DiagnosticCause::Domain::none,
                                                            std::nullopt));
}

Task<std::optional<Date>> MeetingCapturing::sessionStartedAt() {
    co_await resumeOn(executor());
    co_return std::nullopt;
}

Task<SessionID> MeetingCapturing::start(bool includeMicrophone,
                                        std::optional<std::string> microphoneDeviceUID,
                                        AudioHandler audioHandler) {
    co_return co_await start(includeMicrophone, std::move(microphoneDeviceUID),
                             std::move(audioHandler), FailureHandler(), std::nullopt);
}

Task<std::vector<MeetingCaptureArtifact>> MeetingCapturing::recoverInterruptedCaptures() {
    co_await resumeOn(executor());
    co_return std::vector<MeetingCaptureArtifact>();
}

Task<MeetingCaptureRecoveryReport> MeetingCapturing::recoverPendingCaptures() {
    co_await resumeOn(executor());
    std::vector<MeetingCaptureArtifact> pending = co_await recoverInterruptedCaptures();
    MeetingCaptureRecoveryReport report{std::move(pending), 0};
    co_return report;
}

Task<MeetingRecordingClock> MeetingCapturing::pause() {
    co_await resumeOn(executor());
    throw cannotPauseError();
}

Task<MeetingRecordingClock> MeetingCapturing::resume() {
    co_await resumeOn(executor());
    throw cannotPauseError();
}

} // namespace vell
