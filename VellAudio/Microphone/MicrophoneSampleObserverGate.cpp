#include "VellAudio/Microphone/MicrophoneSampleObserverGate.hpp"

namespace vell {

void MicrophoneSampleObserverGate::setHandler(MicrophoneRecordingBackend::SampleHandler handler) {
    std::lock_guard guard(mutex_);
    handler_ = std::move(handler);
}

bool MicrophoneSampleObserverGate::hasHandler() const {
    std::lock_guard guard(mutex_);
    return static_cast<bool>(handler_);
}

void MicrophoneSampleObserverGate::deliver(const CapturedPCMFrame& frame) {
    MicrophoneRecordingBackend::SampleHandler handler;
    {
        std::lock_guard guard(mutex_);
        if (!handler_) {
            return;
        }
        ++inFlightCallbacks_;
        handler = handler_;
    }
    handler(frame);
    std::lock_guard guard(mutex_);
    if (--inFlightCallbacks_ == 0) {
        condition_.notify_all();
    }
}

void MicrophoneSampleObserverGate::clearAndWait() {
    std::unique_lock lock(mutex_);
    handler_ = nullptr;
    condition_.wait(lock, [this] { return inFlightCallbacks_ == 0; });
}

} // namespace vell
