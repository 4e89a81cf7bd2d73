#pragma once

// Guards the live-sample handler so that it can be removed while the capture thread may be
// calling it: removal waits for calls already in flight, and none starts afterwards.

#include "VellAudio/Microphone/MicrophoneRecordingBackend.hpp"

#include <condition_variable>
#include <mutex>

namespace vell {

class MicrophoneSampleObserverGate {
public:
    void setHandler(MicrophoneRecordingBackend::SampleHandler handler);
    bool hasHandler() const;
    // The capture thread: calls the handler (outside the lock) when one is set.
    void deliver(const CapturedPCMFrame& frame);
    // Any thread but the capture thread: removes the handler and waits for calls in flight.
    void clearAndWait();

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    MicrophoneRecordingBackend::SampleHandler handler_;
    int inFlightCallbacks_ = 0;
};

} // namespace vell
