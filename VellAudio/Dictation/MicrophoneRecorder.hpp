#pragma once

// Records one dictation (or voice note) at a time from the microphone into the recordings
// folder and hands the finished file on as a CapturedAudioArtifact. While recording it passes
// live frames to a sample handler and, when asked, keeps a rescue checkpoint that recognition
// can read at key release before the main file is finalised. Confined to the main executor:
// every member is called there; the async ones suspend only at the backend and checkpoint.

#include "VellAudio/Dictation/DictationCheckpointWriter.hpp"
#include "VellAudio/Microphone/MicrophoneRecordingBackend.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <functional>
#include <memory>
#include <variant>

namespace vell {

class Clock;
namespace platform {
class AudioCapture;
}
struct MicrophoneStopDiagnostic;

enum class MicrophonePermissionState { notDetermined, denied, authorized, restricted };

template <> struct RawValues<MicrophonePermissionState> {
    static constexpr std::pair<MicrophonePermissionState, std::string_view> table[] = {
        {MicrophonePermissionState::notDetermined, "notDetermined"},
        {MicrophonePermissionState::denied, "denied"},
        {MicrophonePermissionState::authorized, "authorized"},
        {MicrophonePermissionState::restricted, "restricted"},
    };
};

class MicrophoneRecorder {
public:
    using BackendFactory = std::function<std::shared_ptr<MicrophoneRecordingBackend>()>;
    using PermissionStateProvider = std::function<MicrophonePermissionState()>;
    using SampleHandler = MicrophoneRecordingBackend::SampleHandler;

    struct StartingRecording {
        UUID id;
        std::shared_ptr<MicrophoneRecordingBackend> backend;
        std::filesystem::path fileURL;
        std::shared_ptr<DictationCheckpointWriter> checkpointWriter;
    };
    struct ActiveRecording {
        UUID id;
        SessionID sessionID;
        Date startedAt;
        std::filesystem::path fileURL;
        std::shared_ptr<MicrophoneRecordingBackend> backend;
        MicrophoneCaptureFormat format;
        std::shared_ptr<DictationCheckpointWriter> checkpointWriter;
    };
    struct Starting {
        StartingRecording recording;
    };
    struct Recording {
        ActiveRecording recording;
    };
    struct Stopping {
        ActiveRecording recording;
    };
    struct Idle {};
    using State = std::variant<Starting, Recording, Stopping, Idle>;

    // `files` writes the rescue checkpoints and must outlive the recorder; `wallClock` gives
    // the recordings' start dates (nullptr: the system's wall clock).
    MicrophoneRecorder(std::filesystem::path recordingsDirectory, double startupTimeout,
                       BackendFactory backendFactory,
                       PermissionStateProvider permissionStateProvider,
                       platform::AudioFiles& files);

    // The application's recorder: a new sound-server backend for every recording (8-second
    // start-up limit, stop diagnostics to `diagnosticHandler`), the permission read from the
    // server, and checkpoints of an earlier run removed. Everything passed must outlive it.
    static std::unique_ptr<MicrophoneRecorder>
    makeForApplication(std::filesystem::path recordingsDirectory,
                       std::function<void(const MicrophoneStopDiagnostic&)> diagnosticHandler,
                       platform::AudioCapture& capture, platform::AudioFiles& files, Clock& clock,
                       Executor& timerExecutor);

    // The platform's answer, no prompt; and asking for access when undecided.
    static MicrophonePermissionState permissionState(platform::AudioCapture& capture);
    static Task<bool> requestPermission(platform::AudioCapture& capture);

    // Where rescue checkpoints go: the recordings folder's ".Rescue" folder.
    const std::filesystem::path& checkpointDirectory() const { return checkpointDirectory_; }
    // Removes checkpoints left by an earlier run (the application does this at launch).
    void removeLeftoverCheckpoints();

    bool isRecording() const { return std::holds_alternative<Recording>(state_); }
    const State& state() const { return state_; }

    Task<SessionID> start(std::optional<std::string> deviceUID, SampleHandler sampleHandler,
                          bool enableRescueCheckpoint);
    Task<CapturedAudioArtifact> checkpointForSpeculativeTranscription();
    CapturedAudioArtifact promoteCheckpoint(const CapturedAudioArtifact& checkpoint,
                                            const CapturedAudioArtifact& recording);
    Task<CapturedAudioArtifact> stop();
    void cancel();
    float normalizedLevel();

    // Recordings shorter than this are refused as too short.
    static constexpr double minimumDuration = 0.18;

private:
    bool isAttempt(const UUID& id, bool starting, bool stopping) const;

    std::filesystem::path recordingsDirectory_;
    double startupTimeout_;
    BackendFactory backendFactory_;
    PermissionStateProvider permissionStateProvider_;
    platform::AudioFiles& files_;
    std::filesystem::path checkpointDirectory_;
    State state_ = Idle{};
};

} // namespace vell
