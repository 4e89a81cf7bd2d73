#pragma once

// Recording a meeting's audio. Conformer: an actor (the meeting capture engine); every
// operation is reached asynchronously from outside, the start-time read included.
//
// The defaults describe a capture service that keeps no session state and cannot pause; the
// engine that records supplies all eight operations itself. A conformer that supplies `start`
// brings the shorter form back into its own scope with `using MeetingCapturing::start;`.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Meeting/MeetingRecordingClock.hpp"
#include "VellCore/MeetingCapture/MeetingAudioFrame.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureContext.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureRecoveryReport.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class MeetingCapturing : public virtual Actor {
public:
    // Receives every captured frame of the session as it arrives; called from the capture's
    // own threads, so it must be safe to call from any thread. Empty: nobody listens.
    using AudioHandler = std::function<void(const MeetingAudioFrame&)>;
    // Called with the session's identifier when the running capture fails; any thread.
    using FailureHandler = std::function<void(const SessionID&)>;

    // When the running session started; absent when none runs. Cannot fail. Default: absent.
    virtual Task<std::optional<Date>> sessionStartedAt();

    // Starts a session: the meeting's audio, and the microphone `microphoneDeviceUID` (absent:
    // none chosen) beside it when `includeMicrophone`. `context` carries the note, models and
    // vocabulary chosen for the meeting. Can fail.
    virtual Task<SessionID> start(bool includeMicrophone,
                                  std::optional<std::string> microphoneDeviceUID,
                                  AudioHandler audioHandler, FailureHandler failureHandler,
                                  std::optional<MeetingCaptureContext> context) = 0;

    // The shorter form: `start` without a failure handler and without a context.
    Task<SessionID> start(bool includeMicrophone, std::optional<std::string> microphoneDeviceUID,
                          AudioHandler audioHandler);

    // Ends the session and returns the finished capture. Can fail.
    virtual Task<MeetingCaptureArtifact> stop() = 0;

    // Captures rebuilt from sessions that ended without `stop()`. Cannot fail. Default: none.
    virtual Task<std::vector<MeetingCaptureArtifact>> recoverInterruptedCaptures();

    // Cannot fail. Default: the interrupted captures as pending, with no failures.
    virtual Task<MeetingCaptureRecoveryReport> recoverPendingCaptures();

    // Ends the running session without producing a capture. Cannot fail.
    virtual Task<void> cancel() = 0;

    // Pauses the session and returns its clock. Default: fails at once, touching nothing, with
    // `cannotPauseError()`.
    virtual Task<MeetingRecordingClock> pause();
    // Resumes the session and returns its clock. Default: fails like `pause()`.
    virtual Task<MeetingRecordingClock> resume();

    // The meeting-capture failure "This recording cannot pause.", caused by an unavailable
    // facility (domain none, no code).
    static VellError cannotPauseError();
};

} // namespace vell
