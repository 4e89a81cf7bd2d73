#include "VellAudio/Microphone/StreamMicrophoneBackend.hpp"
#include "VellCore/Foundation/Error.hpp"

#include "VellAudio/Capture/CaptureClock.hpp"
#include "VellAudio/Microphone/CaptureQueue.hpp"
#include "VellAudio/Microphone/MicrophoneReleaseFence.hpp"
#include "VellAudio/Microphone/MicrophoneSampleObserverGate.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vell {
namespace {

constexpr double captureRate = 48000;
using Reason = DiagnosticCause::Reason;

DiagnosticCause plainCause(Reason reason) {
    return DiagnosticCause(reason, DiagnosticCause::Domain::none, std::nullopt);
}

VellError unavailable(std::string message, Reason reason) {
    return VellError::microphoneUnavailable(std::move(message), plainCause(reason));
}

std::string describe(const std::exception_ptr& error) {
    return errorMessage(error, "unknown error");
}

Task<void> startupTimer(Clock& clock, double timeout, std::weak_ptr<StreamMicrophoneBackend> weak,
                        OneShot<MicrophoneCaptureFormat> gate) {
    try {
        co_await clock.sleep(timeout);
    } catch (...) {
        co_return;
    }
    auto backend = weak.lock();
    if (!backend) {
        co_return;
    }
    const auto seconds = static_cast<long long>(timeout);
    auto error = unavailable("startup exceeded " + std::to_string(seconds) + " seconds",
                             Reason::microphoneStartupTimeout);
    if (gate.fail(std::make_exception_ptr(error))) {
        backend->cancel();
    }
}

} // namespace

std::shared_ptr<StreamMicrophoneBackend>
StreamMicrophoneBackend::make(Dependencies dependencies, DiagnosticHandler diagnosticHandler) {
    return std::shared_ptr<StreamMicrophoneBackend>(
        new StreamMicrophoneBackend(dependencies, std::move(diagnosticHandler)));
}

StreamMicrophoneBackend::StreamMicrophoneBackend(Dependencies dependencies,
                                                 DiagnosticHandler diagnosticHandler)
    : deps_(dependencies), diagnosticHandler_(std::move(diagnosticHandler)),
      sampleObserver_(std::make_unique<MicrophoneSampleObserverGate>()),
      releaseFence_(std::make_shared<MicrophoneReleaseFence>(*deps_.clock, *deps_.timerExecutor)) {
    queue_ = std::make_unique<CaptureQueue>(
        [this](std::span<const float> samples, std::optional<double> host) {
            onAudio(samples, host);
        },
        captureRate);
}

StreamMicrophoneBackend::~StreamMicrophoneBackend() {
    queue_->runSync([this] { stopSession(); });
    queue_.reset();
}

Task<MicrophoneCaptureFormat> StreamMicrophoneBackend::start(std::filesystem::path file,
                                                             std::optional<std::string> deviceUID,
                                                             double timeout) {
    OneShot<MicrophoneCaptureFormat> gate;
    {
        std::lock_guard guard(stateLock_);
        fileURL_ = std::move(file);
        startGate_ = gate;
        cancelled_ = false;
        endStartupTimerLocked();
        startupTimer_ = spawn(*deps_.timerExecutor,
                              startupTimer(*deps_.clock, timeout, weak_from_this(), gate));
    }
    queue_->post([this, deviceUID] {
        recordingFailure_ = nullptr;
        try {
            configure(deviceUID);
        } catch (...) {
            failStart(std::current_exception());
        }
    });
    co_return co_await gate.value();
}

void StreamMicrophoneBackend::configure(const std::optional<std::string>& deviceUID) {
    // A named device that is gone never falls back to the default one.
    std::optional<platform::AudioSourceInfo> device;
    if (deviceUID) {
        device = deps_.capture->source(*deviceUID);
    } else if (auto defaultUID = deps_.capture->defaultSourceUID()) {
        device = deps_.capture->source(*defaultUID);
    }
    if (!device) {
        throw unavailable("it is disconnected or no longer available",
                          Reason::microphoneDeviceMissing);
    }
    std::filesystem::path file;
    {
        std::lock_guard guard(stateLock_);
        file = fileURL_;
    }
    try {
        output_ = deps_.files->createWriter(file, {platform::AudioContainer::caf, captureRate, 1,
                                                   platform::AudioSampleType::int16});
    } catch (const std::exception& error) {
        throw VellError::microphoneUnavailable(
            "the audio file output was rejected: " + std::string(error.what()),
            causeAtStage(Reason::microphoneFileOutputRejected, &error));
    }
    // The handlers hold the backend plainly, never owning it: the destructor stops the stream
    // (after which no handler runs) before anything goes, and a handler that owned the backend
    // could end up destroying it on the server's own thread.
    platform::AudioCaptureHandlers handlers;
    CaptureQueue* queue = queue_.get();
    handlers.block = [queue](const platform::AudioCaptureBlock& block) { queue->pushAudio(block); };
    handlers.started = [this] { didStartRecording(); };
    handlers.ended = [this, queue](const std::string& reason) {
        auto error = std::make_exception_ptr(
            PlatformError(std::string(PlatformError::osStatusDomain), -1, reason));
        queue->post([this, error] { didEnd(error); });
    };
    try {
        session_ = deps_.capture->openStream(device->uid, {captureRate, 1}, std::move(handlers));
    } catch (const std::exception& error) {
        throw VellError::microphoneUnavailable(error.what(),
                                               causeAtStage(Reason::microphoneInputFailed, &error));
    }
    if (session_->format() != platform::AudioStreamFormat{captureRate, 1}) {
        throw unavailable("the capture output did not accept the PCM format",
                          Reason::audioFormatInvalid);
    }
    bool cancelled = false;
    {
        std::lock_guard guard(stateLock_);
        cancelled = cancelled_;
    }
    if (cancelled) {
        stopSession();
        throw CancellationError();
    }
}

void StreamMicrophoneBackend::failStart(std::exception_ptr error) {
    stopSession();
    discardFile();
    std::optional<OneShot<MicrophoneCaptureFormat>> gate;
    {
        std::lock_guard guard(stateLock_);
        gate = std::exchange(startGate_, std::nullopt);
        endStartupTimerLocked();
    }
    if (gate) {
        gate->fail(error);
    }
}

void StreamMicrophoneBackend::didStartRecording() {
    std::optional<OneShot<MicrophoneCaptureFormat>> gate;
    {
        std::lock_guard guard(stateLock_);
        gate = std::exchange(startGate_, std::nullopt);
        endStartupTimerLocked();
    }
    if (gate && !gate->resolve(MicrophoneCaptureFormat{captureRate, 1})) {
        cancel(); // the start-up limit won: this recording must not run on
    }
}

void StreamMicrophoneBackend::didEnd(std::exception_ptr error) {
    bool cancelled = false;
    bool stopping = false;
    bool starting = false;
    {
        std::lock_guard guard(stateLock_);
        cancelled = cancelled_;
        stopping = stopGate_.has_value();
        starting = startGate_.has_value();
    }
    if (cancelled) {
        stopSession();
        discardFile();
        resolveCancellation();
        return;
    }
    if (stopping) {
        finishStop(error);
        return;
    }
    if (!error) {
        if (starting) {
            failStart(std::make_exception_ptr(
                unavailable("recording ended before microphone startup completed",
                            Reason::microphoneEndedDuringStartup)));
        }
        return;
    }
    if (!starting) {
        recordingFailure_ = error;
    }
    failStart(error);
}

void StreamMicrophoneBackend::onAudio(std::span<const float> samples,
                                      std::optional<double> hostSeconds) {
    if (!session_) {
        return; // torn down: late audio of a stopped stream
    }
    double sumSquares = 0;
    float peak = 0;
    for (float sample : samples) {
        sumSquares += static_cast<double>(sample) * sample;
        peak = std::max(peak, std::fabs(sample));
    }
    averagePower_ =
        10 * std::log10(std::max(sumSquares / static_cast<double>(samples.size()), 1e-16));
    peakHold_ = 20 * std::log10(std::max(static_cast<double>(peak), 1e-8));

    if (output_ && !paused_) {
        try {
            output_->write(samples);
        } catch (...) {
            didEnd(std::current_exception());
            return;
        }
    }
    const Date capturedAt = hostSeconds ? CaptureClock::date(*hostSeconds) : CaptureClock::now();
    const CapturedPCMFrame frame{capturedAt, captureRate,
                                 std::vector<float>(samples.begin(), samples.end())};
    sampleObserver_->deliver(frame);
    releaseFence_->didDeliverSample(); // only once the frame reached the handler
}

double StreamMicrophoneBackend::recordedSeconds() const {
    return output_ ? static_cast<double>(output_->framesWritten()) / captureRate : 0;
}

Task<double> StreamMicrophoneBackend::stop() {
    OneShot<double> gate;
    {
        std::lock_guard guard(stateLock_);
        stopGate_ = gate;
    }
    queue_->post([this] {
        if (output_) {
            durationAtStopRequest_ = recordedSeconds();
            // Stop the stream first, then write what it had already handed over.
            if (session_) {
                session_->stop();
            }
            queue_->drainAudio();
            if (!output_) {
                return; // a write of that last audio failed and already ended the stop
            }
            std::exception_ptr error;
            try {
                output_->close();
            } catch (...) {
                error = std::current_exception();
            }
            finishStop(error);
            return;
        }
        stopSession();
        std::optional<OneShot<double>> pending;
        {
            std::lock_guard guard(stateLock_);
            pending = std::exchange(stopGate_, std::nullopt);
        }
        std::exception_ptr failure;
        if (recordingFailure_) {
            const std::string message = describe(recordingFailure_);
            failure = std::make_exception_ptr(VellError::storageFailure(
                message, causeAtStage(Reason::audioWriteFailed, recordingFailure_)));
        } else {
            failure = std::make_exception_ptr(VellError::noActiveRecording());
        }
        recordingFailure_ = nullptr;
        if (pending) {
            pending->fail(failure);
        }
    });
    co_return co_await gate.value();
}

void StreamMicrophoneBackend::finishStop(std::exception_ptr error) {
    const double seconds = recordedSeconds();
    if (diagnosticHandler_) {
        std::filesystem::path file;
        {
            std::lock_guard guard(stateLock_);
            file = fileURL_;
        }
        const std::optional<double> completed =
            output_ ? std::optional<double>(seconds) : std::nullopt;
        output_.reset(); // closed: the file's header is final
        diagnosticHandler_(
            MicrophoneStopDiagnostic::inspect(diagnosticCaptureID_, file, durationAtStopRequest_,
                                              completed, static_cast<bool>(error), *deps_.files));
    }
    stopSession();
    std::optional<OneShot<double>> gate;
    {
        std::lock_guard guard(stateLock_);
        gate = std::exchange(stopGate_, std::nullopt);
    }
    if (!gate) {
        return;
    }
    if (error) {
        gate->fail(std::make_exception_ptr(VellError::storageFailure(
            describe(error), causeAtStage(Reason::audioWriterFinalizeFailed, error))));
    } else {
        gate->resolve(seconds >= 0 ? seconds : 0.0); // NaN compares false: 0
    }
}

void StreamMicrophoneBackend::stopSession() {
    releaseFence_->cancel();
    if (session_) {
        session_->stop();
        session_.reset();
    }
    output_.reset();
}

void StreamMicrophoneBackend::discardFile() {
    std::filesystem::path file;
    {
        std::lock_guard guard(stateLock_);
        file = fileURL_;
    }
    if (!file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

void StreamMicrophoneBackend::resolveCancellation() {
    std::optional<OneShot<MicrophoneCaptureFormat>> start;
    std::optional<OneShot<double>> stop;
    {
        std::lock_guard guard(stateLock_);
        start = std::exchange(startGate_, std::nullopt);
        stop = std::exchange(stopGate_, std::nullopt);
        endStartupTimerLocked();
    }
    if (start) {
        start->fail(std::make_exception_ptr(CancellationError()));
    }
    if (stop) {
        stop->fail(std::make_exception_ptr(CancellationError()));
    }
}

void StreamMicrophoneBackend::endStartupTimerLocked() {
    std::exchange(startupTimer_, {}).cancel();
}

void StreamMicrophoneBackend::cancel() {
    {
        std::lock_guard guard(stateLock_);
        cancelled_ = true;
    }
    queue_->post([this] {
        stopSession();
        discardFile();
        resolveCancellation();
    });
}

float StreamMicrophoneBackend::normalizedLevel(double averagePowerDecibels,
                                               double peakHoldDecibels) {
    const double level = std::max(averagePowerDecibels, peakHoldDecibels - 4);
    if (std::isnan(level)) {
        return 0;
    }
    if (level >= -1) {
        return 1; // clipping input is as loud as it gets, not silence
    }
    const double scaled = std::clamp((level + 50) / 42, 0.0, 1.0);
    return std::pow(static_cast<float>(scaled), 0.9f);
}

float StreamMicrophoneBackend::normalizedLevel() {
    float result = 0;
    queue_->runSync([&] {
        if (output_) {
            result = normalizedLevel(averagePower_, peakHold_);
        }
    });
    return result;
}

void StreamMicrophoneBackend::setSampleHandler(SampleHandler handler) {
    if (handler) {
        sampleObserver_->setHandler(std::move(handler));
    } else {
        sampleObserver_->clearAndWait();
    }
}

Task<void> StreamMicrophoneBackend::waitForReleaseBoundary(double timeout) {
    return releaseFence_->waitForNextSample(*queue_, timeout);
}

void StreamMicrophoneBackend::setFileRecordingPaused(bool paused) {
    queue_->post([this, paused] {
        if (output_) {
            paused_ = paused;
        }
    });
}

Task<void> StreamMicrophoneBackend::shutdown() {
    const auto self = shared_from_this();
    TaskHandle<void> timer;
    {
        std::lock_guard guard(stateLock_);
        cancelled_ = true;
        timer = startupTimer_;
        endStartupTimerLocked();
    }
    // Behind everything already queued for the capture thread, so nothing it runs later can
    // start a timer again.
    OneShot<void> stopped;
    queue_->post([this, stopped] {
        stopSession();
        resolveCancellation();
        stopped.resolve();
    });
    co_await stopped.value();
    if (timer) {
        co_await timer.value(); // a cancelled timer ends quietly
    }
    co_await releaseFence_->shutdown();
}

} // namespace vell
