#pragma once

// The microphone capture backend on the machine's sound server: one record stream of 48 kHz
// mono float samples on the chosen source, written to a CAF file of 16-bit PCM on the backend's
// own capture thread and handed, frame by frame, to the live-sample handler. The server's
// real-time callback only copies into a lock-free ring; everything else runs on the capture
// thread, so configuration, frames, stop and teardown never overlap.

#include "VellAudio/Microphone/MicrophoneRecordingBackend.hpp"
#include "VellAudio/Microphone/MicrophoneStopDiagnostic.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <span>

namespace vell {

class Clock;
class Executor;
class CaptureQueue;
class MicrophoneReleaseFence;
class MicrophoneSampleObserverGate;
namespace platform {
class AudioCapture;
class AudioCaptureStream;
class AudioFiles;
class AudioFileWriter;
} // namespace platform

class StreamMicrophoneBackend final : public MicrophoneRecordingBackend,
                                      public std::enable_shared_from_this<StreamMicrophoneBackend> {
public:
    struct Dependencies {
        // The sound server and the file writer; both must outlive the backend.
        platform::AudioCapture* capture = nullptr;
        platform::AudioFiles* files = nullptr;
        // Start-up and release-boundary limits run on this clock (the continuous clock in the
        // application) and their timers on this executor.
        Clock* clock = nullptr;
        Executor* timerExecutor = nullptr;
    };
    // Receives one diagnostic per completed stop, on the capture thread.
    using DiagnosticHandler = std::function<void(const MicrophoneStopDiagnostic&)>;

    static std::shared_ptr<StreamMicrophoneBackend> make(Dependencies dependencies,
                                                         DiagnosticHandler diagnosticHandler = {});
    ~StreamMicrophoneBackend() override;

    Task<MicrophoneCaptureFormat> start(std::filesystem::path file,
                                        std::optional<std::string> deviceUID,
                                        double timeout) override;
    Task<double> stop() override;
    void cancel() override;
    float normalizedLevel() override;
    void setSampleHandler(SampleHandler handler) override;
    Task<void> waitForReleaseBoundary(double timeout) override;
    void setFileRecordingPaused(bool paused) override;
    Task<void> shutdown() override;

    // The level formula on an average power and a peak-hold level (dB): both loud and clipping
    // input read as full level.
    static float normalizedLevel(double averagePowerDecibels, double peakHoldDecibels);

private:
    StreamMicrophoneBackend(Dependencies dependencies, DiagnosticHandler diagnosticHandler);

    // Capture-thread steps.
    void configure(const std::optional<std::string>& deviceUID);
    void failStart(std::exception_ptr error);
    void didStartRecording();
    void didEnd(std::exception_ptr error);
    void finishStop(std::exception_ptr error);
    void stopSession();
    void discardFile();
    void resolveCancellation();
    // Under stateLock_: the start gate went, so its time limit has nothing left to do.
    void endStartupTimerLocked();
    void onAudio(std::span<const float> samples, std::optional<double> hostSeconds);
    double recordedSeconds() const;

    Dependencies deps_;
    DiagnosticHandler diagnosticHandler_;
    std::unique_ptr<CaptureQueue> queue_;
    std::unique_ptr<MicrophoneSampleObserverGate> sampleObserver_;
    std::shared_ptr<MicrophoneReleaseFence> releaseFence_;

    // Guarded by stateLock_.
    std::mutex stateLock_;
    std::filesystem::path fileURL_;
    std::optional<OneShot<MicrophoneCaptureFormat>> startGate_;
    std::optional<OneShot<double>> stopGate_;
    // The time limit of the pending start; cancelled once the start is settled either way.
    TaskHandle<void> startupTimer_;
    bool cancelled_ = false;

    // The capture thread only.
    std::unique_ptr<platform::AudioCaptureStream> session_;
    std::unique_ptr<platform::AudioFileWriter> output_;
    bool paused_ = false;
    std::optional<double> durationAtStopRequest_;
    UUID diagnosticCaptureID_ = UUID::random();
    std::exception_ptr recordingFailure_;
    double averagePower_ = -160;
    double peakHold_ = -160;
};

} // namespace vell
