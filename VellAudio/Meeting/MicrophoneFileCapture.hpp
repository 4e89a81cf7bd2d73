#pragma once

// The meeting's raw-microphone road: one capture backend at a time writes the microphone to a
// file the caller chose, optionally handing live frames to a handler, and reports what was
// recorded when stopped. An actor: every member runs on its executor; start and stop suspend
// while the backend works, and each continuation checks that the attempt is still current.

#include "VellAudio/Microphone/MicrophoneRecordingBackend.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <memory>
#include <variant>

namespace vell {

struct MicrophoneFileCaptureMetadata {
    // Wall-clock time when the backend's start returned.
    Date startedAt;
    // Seconds; always above 0.
    double duration = 0;
    double sampleRate = 0;
    std::int64_t channelCount = 0;

    friend bool operator==(const MicrophoneFileCaptureMetadata&,
                           const MicrophoneFileCaptureMetadata&) = default;
};

class MicrophoneFileCapture {
public:
    using BackendFactory = std::function<std::shared_ptr<MicrophoneRecordingBackend>()>;
    // Whether microphone capture is allowed now (no prompt).
    using Authorization = std::function<bool()>;

    MicrophoneFileCapture(double startupTimeout, BackendFactory backendFactory,
                          Authorization authorization);

    Executor& executor() { return executor_; }

    Task<Date> start(std::filesystem::path outputURL, std::optional<std::string> deviceUID,
                     MicrophoneRecordingBackend::SampleHandler sampleHandler);
    Task<void> setFileRecordingPaused(bool paused);
    Task<MicrophoneFileCaptureMetadata> stop();
    Task<void> cancel();

private:
    struct Starting {
        UUID id;
        std::shared_ptr<MicrophoneRecordingBackend> backend;
    };
    struct Recording {
        UUID id;
        std::shared_ptr<MicrophoneRecordingBackend> backend;
        Date startedAt;
        MicrophoneCaptureFormat format;
    };
    struct Stopping {
        UUID id;
        std::shared_ptr<MicrophoneRecordingBackend> backend;
    };
    struct Idle {};
    using State = std::variant<Starting, Recording, Stopping, Idle>;

    template <class Case> bool is(const UUID& id) const {
        const auto* current = std::get_if<Case>(&state_);
        return current != nullptr && current->id == id;
    }

    double startupTimeout_;
    BackendFactory backendFactory_;
    Authorization authorization_;
    SerialExecutor executor_;
    State state_ = Idle{};
};

} // namespace vell
