#include "VellAudio/Dictation/MicrophoneRecorder.hpp"
#include "VellAudio/AudioFailures.hpp"

#include "VellAudio/Microphone/StreamMicrophoneBackend.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"

#include <system_error>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

MicrophoneRecorder::MicrophoneRecorder(std::filesystem::path recordingsDirectory,
                                       double startupTimeout, BackendFactory backendFactory,
                                       PermissionStateProvider permissionStateProvider,
                                       platform::AudioFiles& files)
    : recordingsDirectory_(std::move(recordingsDirectory)), startupTimeout_(startupTimeout),
      backendFactory_(std::move(backendFactory)),
      permissionStateProvider_(std::move(permissionStateProvider)), files_(files),
      checkpointDirectory_(recordingsDirectory_ / ".Rescue") {}

std::unique_ptr<MicrophoneRecorder> MicrophoneRecorder::makeForApplication(
    std::filesystem::path recordingsDirectory,
    std::function<void(const MicrophoneStopDiagnostic&)> diagnosticHandler,
    platform::AudioCapture& capture, platform::AudioFiles& files, Clock& clock,
    Executor& timerExecutor) {
    auto factory = [&capture, &files, &clock, &timerExecutor,
                    diagnosticHandler]() -> std::shared_ptr<MicrophoneRecordingBackend> {
        return StreamMicrophoneBackend::make({.capture = &capture,
                                              .files = &files,
                                              .clock = &clock,
                                              .timerExecutor = &timerExecutor},
                                             diagnosticHandler);
    };
    auto recorder = std::make_unique<MicrophoneRecorder>(
        std::move(recordingsDirectory), 8, std::move(factory),
        [&capture] { return permissionState(capture); }, files);
    recorder->removeLeftoverCheckpoints(); // checkpoints of an earlier run are never reused
    return recorder;
}

MicrophonePermissionState MicrophoneRecorder::permissionState(platform::AudioCapture& capture) {
    switch (capture.authorization()) {
    case platform::MicrophoneAuthorization::notDetermined:
        return MicrophonePermissionState::notDetermined;
    case platform::MicrophoneAuthorization::denied:
        return MicrophonePermissionState::denied;
    case platform::MicrophoneAuthorization::authorized:
        return MicrophonePermissionState::authorized;
    case platform::MicrophoneAuthorization::restricted:
        return MicrophonePermissionState::restricted;
    }
    return MicrophonePermissionState::restricted;
}

Task<bool> MicrophoneRecorder::requestPermission(platform::AudioCapture& capture) {
    if (capture.authorization() != platform::MicrophoneAuthorization::notDetermined) {
        co_return capture.authorization() == platform::MicrophoneAuthorization::authorized;
    }
    co_return capture.requestAccess();
}

void MicrophoneRecorder::removeLeftoverCheckpoints() {
    std::error_code ignored;
    std::filesystem::remove_all(checkpointDirectory_, ignored);
}

bool MicrophoneRecorder::isAttempt(const UUID& id, bool starting, bool stopping) const {
    if (starting) {
        const auto* current = std::get_if<Starting>(&state_);
        return current && current->recording.id == id;
    }
    if (stopping) {
        const auto* current = std::get_if<Stopping>(&state_);
        return current && current->recording.id == id;
    }
    const auto* current = std::get_if<Recording>(&state_);
    return current && current->recording.id == id;
}

Task<SessionID> MicrophoneRecorder::start(std::optional<std::string> deviceUID,
                                          SampleHandler sampleHandler,
                                          bool enableRescueCheckpoint) {
    if (!std::holds_alternative<Idle>(state_)) {
        throw VellError::recordingAlreadyActive();
    }
    if (permissionStateProvider_() != MicrophonePermissionState::authorized) {
        throw VellError::microphonePermissionDenied();
    }
    std::filesystem::create_directories(recordingsDirectory_);
    const UUID id = UUID::random();
    const SessionID sessionID = SessionID::random();
    const std::filesystem::path fileURL =
        recordingsDirectory_ / (sessionID.rawValue.description() + ".caf");
    std::shared_ptr<MicrophoneRecordingBackend> backend = backendFactory_();
    const Date startedAt = Date::now();
    std::shared_ptr<DictationCheckpointWriter> writer;
    if (enableRescueCheckpoint) {
        try {
            writer = std::make_shared<DictationCheckpointWriter>(checkpointDirectory_, sessionID,
                                                                 startedAt, files_);
        } catch (...) {
            writer.reset(); // record without a checkpoint
        }
    }
    state_ = Starting{StartingRecording{id, backend, fileURL, writer}};
    if (writer || sampleHandler) {
        backend->setSampleHandler([writer, sampleHandler](const CapturedPCMFrame& frame) {
            if (writer) {
                writer->submit(frame);
            }
            if (sampleHandler) {
                sampleHandler(frame);
            }
        });
    }

    std::exception_ptr failure;
    try {
        Task<MicrophoneCaptureFormat> starting =
            backend->start(fileURL, std::move(deviceUID), startupTimeout_);
        const MicrophoneCaptureFormat format = co_await std::move(starting);
        if (isAttempt(id, true, false)) {
            state_ = Recording{
                ActiveRecording{id, sessionID, startedAt, fileURL, backend, format, writer}};
            co_return sessionID;
        }
        backend->cancel(); // a cancel() ran while the backend started
        failure = std::make_exception_ptr(CancellationError());
    } catch (...) {
        failure = std::current_exception();
    }
    backend->setSampleHandler(nullptr);
    if (writer) {
        writer->discardUnclaimed();
    }
    if (isAttempt(id, true, false)) {
        state_ = Idle{};
    }
    co_await backend->shutdown();
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        throw;
    } catch (const VellError&) {
        throw;
    } catch (const std::exception& error) {
        throw VellError::microphoneUnavailable(error.what(),
                                               causeAtStage(Reason::microphoneStartFailed, &error));
    }
}

Task<CapturedAudioArtifact> MicrophoneRecorder::checkpointForSpeculativeTranscription() {
    const auto* recording = std::get_if<Recording>(&state_);
    if (recording == nullptr) {
        throw VellError::noActiveRecording();
    }
    if (!recording->recording.checkpointWriter) {
        throw audioStorageFailure("A rescue checkpoint was not available.",
                                  Reason::checkpointUnavailable);
    }
    const UUID id = recording->recording.id;
    auto backend = recording->recording.backend;
    auto writer = recording->recording.checkpointWriter;
    Task<void> boundary = backend->waitForReleaseBoundary(0.25);
    co_await std::move(boundary);
    if (!isAttempt(id, false, false)) {
        throw VellError::noActiveRecording();
    }
    Task<CapturedAudioArtifact> closing = writer->checkpoint();
    co_return co_await std::move(closing);
}

CapturedAudioArtifact
MicrophoneRecorder::promoteCheckpoint(const CapturedAudioArtifact& checkpoint,
                                      const CapturedAudioArtifact& recording) {
    if (!(checkpoint.sessionID == recording.sessionID)) {
        throw audioStorageFailure(
            "The release checkpoint does not belong to the finalized recording.",
            Reason::captureIdentityMismatch);
    }
    const std::filesystem::path from =
        std::filesystem::path(checkpoint.fileURL.path()).lexically_normal();
    const std::filesystem::path to =
        std::filesystem::path(recording.fileURL.path()).lexically_normal();
    if (from == to) {
        throw audioStorageFailure("The release checkpoint cannot replace itself.",
                                  Reason::storagePathRejected);
    }
    if (!std::filesystem::exists(from)) {
        throw audioStorageFailure("The release checkpoint file is unavailable.",
                                  Reason::storageFileMissing);
    }
    if (!std::filesystem::exists(to)) {
        throw audioStorageFailure("The provisional recording file is unavailable.",
                                  Reason::storageFileMissing);
    }
    std::error_code error;
    std::filesystem::rename(from, to, error); // atomic replace of the recording
    if (error) {
        throw audioStorageFailure(
            "The release checkpoint could not replace the provisional recording.",
            Reason::storageWriteFailed);
    }
    CapturedAudioArtifact promoted = checkpoint;
    promoted.fileURL = recording.fileURL;
    return promoted;
}

Task<CapturedAudioArtifact> MicrophoneRecorder::stop() {
    auto* recording = std::get_if<Recording>(&state_);
    if (recording == nullptr) {
        throw VellError::noActiveRecording();
    }
    const ActiveRecording active = recording->recording;
    state_ = Stopping{active};

    std::exception_ptr failure;
    double seconds = 0;
    try {
        Task<double> stopping = active.backend->stop();
        seconds = co_await std::move(stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    active.backend->setSampleHandler(nullptr);
    if (active.checkpointWriter) {
        active.checkpointWriter->discardUnclaimed();
    }
    co_await active.backend->shutdown();
    if (failure) {
        if (isAttempt(active.id, false, true)) {
            state_ = Idle{};
        }
        std::rethrow_exception(failure);
    }
    if (!isAttempt(active.id, false, true)) {
        throw CancellationError();
    }
    state_ = Idle{};
    if (seconds < minimumDuration) {
        removeQuietly(active.fileURL);
        throw VellError::recordingTooShort();
    }
    CapturedAudioArtifact artifact;
    artifact.id = ArtifactID::random();
    artifact.sessionID = active.sessionID;
    artifact.fileURL = URL::fileURL(active.fileURL.string());
    artifact.startedAt = active.startedAt;
    artifact.duration = seconds;
    artifact.sampleRate = active.format.sampleRate;
    artifact.channelCount = active.format.channelCount;
    co_return artifact;
}

void MicrophoneRecorder::cancel() {
    std::shared_ptr<MicrophoneRecordingBackend> backend;
    std::shared_ptr<DictationCheckpointWriter> writer;
    std::filesystem::path file;
    if (auto* starting = std::get_if<Starting>(&state_)) {
        backend = starting->recording.backend;
        writer = starting->recording.checkpointWriter;
        file = starting->recording.fileURL;
    } else if (auto* recording = std::get_if<Recording>(&state_)) {
        backend = recording->recording.backend;
        writer = recording->recording.checkpointWriter;
        file = recording->recording.fileURL;
    } else if (auto* stopping = std::get_if<Stopping>(&state_)) {
        backend = stopping->recording.backend;
        writer = stopping->recording.checkpointWriter;
        file = stopping->recording.fileURL;
    } else {
        return;
    }
    state_ = Idle{};
    backend->setSampleHandler(nullptr);
    backend->cancel();
    if (writer) {
        writer->discardUnclaimed();
    }
    removeQuietly(file);
}

float MicrophoneRecorder::normalizedLevel() {
    if (auto* recording = std::get_if<Recording>(&state_)) {
        return recording->recording.backend->normalizedLevel();
    }
    return 0;
}

} // namespace vell
