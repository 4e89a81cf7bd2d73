#pragma once

// The capture backend behind the dictation recorder and the meeting microphone file capture:
// one microphone recorded to one file, with live frames for a sample handler. One backend
// serves one recording. Callers: the recorder on the main executor, the meeting capture on its
// own; every member may be called from any thread except the backend's capture thread.

#include "VellAudio/Capture/CapturedPCMFrame.hpp"
#include "VellCore/Concurrency/Task.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vell {

struct MicrophoneCaptureFormat {
    double sampleRate = 48000;
    std::int64_t channelCount = 1;

    friend bool operator==(const MicrophoneCaptureFormat&,
                           const MicrophoneCaptureFormat&) = default;
};

class MicrophoneRecordingBackend {
public:
    // Called on the capture thread; must be quick and never wait for the thread that removes it.
    using SampleHandler = std::function<void(const CapturedPCMFrame&)>;

    virtual ~MicrophoneRecordingBackend() = default;

    // Returns once the file is really being written. `deviceUID` nullopt: the default input.
    virtual Task<MicrophoneCaptureFormat>
    start(std::filesystem::path file, std::optional<std::string> deviceUID, double timeout) = 0;
    // The recorded duration in seconds, never negative.
    virtual Task<double> stop() = 0;
    // Never blocks: ends everything, deletes the file, fails a pending start or stop with
    // cancellation.
    virtual void cancel() = 0;
    // 0…1, for a level meter.
    virtual float normalizedLevel() = 0;
    // Installs (replacing) or, with an empty handler, removes the handler; removal waits until
    // no delivery is in flight.
    virtual void setSampleHandler(SampleHandler handler) = 0;
    // Ends with the first frame delivered after everything captured up to the call.
    virtual Task<void> waitForReleaseBoundary(double timeout) = 0;
    virtual void setFileRecordingPaused(bool paused) = 0;
    // The owner is done with the backend: whatever it still runs on its own (its timers) is
    // cancelled and awaited. A start or stop still pending fails with cancellation; the file
    // is left as written.
    virtual Task<void> shutdown() { co_return; }
};

} // namespace vell
