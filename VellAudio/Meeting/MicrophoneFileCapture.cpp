#include "VellAudio/Meeting/MicrophoneFileCapture.hpp"

#include "VellCore/Diagnostics/VellError.hpp"

namespace vell {

MicrophoneFileCapture::MicrophoneFileCapture(double startupTimeout, BackendFactory backendFactory,
                                             Authorization authorization)
    : startupTimeout_(startupTimeout), backendFactory_(std::move(backendFactory)),
      authorization_(std::move(authorization)) {}

Task<Date> MicrophoneFileCapture::start(std::filesystem::path outputURL,
                                        std::optional<std::string> deviceUID,
                                        MicrophoneRecordingBackend::SampleHandler sampleHandler) {
    co_await resumeOn(executor_);
    if (!std::holds_alternative<Idle>(state_)) {
        throw VellError::recordingAlreadyActive();
    }
    if (!authorization_()) {
        throw VellError::microphonePermissionDenied();
    }
    const UUID id = UUID::random();
    std::shared_ptr<MicrophoneRecordingBackend> backend = backendFactory_();
    if (sampleHandler) {
        backend->setSampleHandler(std::move(sampleHandler));
    }
    state_ = Starting{id, backend};
    MicrophoneCaptureFormat format;
    std::exception_ptr failure;
    try {
        Task<MicrophoneCaptureFormat> starting =
            backend->start(std::move(outputURL), std::move(deviceUID), startupTimeout_);
        format = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        backend->setSampleHandler(nullptr);
        if (is<Starting>(id)) {
            state_ = Idle{};
        }
        co_await backend->shutdown();
        std::rethrow_exception(failure);
    }
    if (!is<Starting>(id)) {
        backend->cancel(); // a cancel ran while the backend started
        backend->setSampleHandler(nullptr);
        co_await backend->shutdown();
        throw CancellationError();
    }
    const Date startedAt = Date::now();
    state_ = Recording{id, backend, startedAt, format};
    co_return startedAt;
}

Task<void> MicrophoneFileCapture::setFileRecordingPaused(bool paused) {
    co_await resumeOn(executor_);
    if (auto* recording = std::get_if<Recording>(&state_)) {
        recording->backend->setFileRecordingPaused(paused);
    }
}

Task<MicrophoneFileCaptureMetadata> MicrophoneFileCapture::stop() {
    co_await resumeOn(executor_);
    auto* recording = std::get_if<Recording>(&state_);
    if (recording == nullptr) {
        throw VellError::noActiveRecording();
    }
    const Recording active = *recording;
    state_ = Stopping{active.id, active.backend};
    double seconds = 0;
    std::exception_ptr failure;
    try {
        Task<double> stopping = active.backend->stop();
        seconds = co_await std::move(stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    active.backend->setSampleHandler(nullptr);
    co_await active.backend->shutdown();
    if (failure) {
        if (is<Stopping>(active.id)) {
            state_ = Idle{};
        }
        std::rethrow_exception(failure);
    }
    if (!is<Stopping>(active.id)) {
        throw CancellationError();
    }
    state_ = Idle{};
    if (!(seconds > 0)) {
        throw VellError::meetingCaptureFailure(
            "No raw microphone samples were received.",
            DiagnosticCause(DiagnosticCause::Reason::noFramesReceived,
                            DiagnosticCause::Domain::none, std::nullopt));
    }
    co_return MicrophoneFileCaptureMetadata{active.startedAt, seconds, active.format.sampleRate,
                                            active.format.channelCount};
}

Task<void> MicrophoneFileCapture::cancel() {
    co_await resumeOn(executor_);
    std::shared_ptr<MicrophoneRecordingBackend> backend;
    if (auto* starting = std::get_if<Starting>(&state_)) {
        backend = starting->backend;
    } else if (auto* recording = std::get_if<Recording>(&state_)) {
        backend = recording->backend;
    } else if (auto* stopping = std::get_if<Stopping>(&state_)) {
        backend = stopping->backend;
    } else {
        co_return;
    }
    state_ = Idle{};
    backend->setSampleHandler(nullptr);
    backend->cancel();
    co_await backend->shutdown();
}

} // namespace vell
