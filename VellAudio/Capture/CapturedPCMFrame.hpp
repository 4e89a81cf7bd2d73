#pragma once

// One block of live mono audio: its capture time on the capture clock, the source's own sample
// rate and the samples (nominally −1…1, never clamped). Immutable once built; passed freely
// between threads. The unit in which live microphone audio reaches its listeners.

#include "VellCore/Foundation/Date.hpp"

#include <vector>

namespace vell {

struct CapturedPCMFrame {
    // Capture time of the first sample, on CaptureClock.
    Date capturedAt;
    // Samples per second of the source, unchanged (no resampling).
    double sampleRate = 0;
    // Mono samples.
    std::vector<float> samples;

    double duration() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0;
    }
};

} // namespace vell
