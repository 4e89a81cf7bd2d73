#pragma once

// The hang detector of the event log. Once a second the log's queue sends the main thread a
// numbered heartbeat; the main thread answers it by posting an acknowledgement back to the
// queue; 3 seconds after each heartbeat the queue checks it. A heartbeat still unanswered at
// its check is a hang, reported once until the main thread answers again. All three steps run
// on the log's serial queue, so the counters need no lock.

#include <cstdint>

namespace vell {

class MainThreadWatchdog {
public:
    static constexpr double tickInterval = 1.0;
    static constexpr double hangThreshold = 3.0;

    // A new heartbeat's number (wrapping at 2^64).
    std::uint64_t tick() { return ++heartbeat_; }
    // The main thread ran heartbeat `beat`.
    void acknowledge(std::uint64_t beat) {
        if (beat > acknowledged_) {
            acknowledged_ = beat;
        }
        hangReported_ = false;
    }
    // The check of heartbeat `beat`: true when a hang must be reported now (the caller records
    // it). Nothing is reported while not monitoring.
    bool check(std::uint64_t beat, bool isMonitoring) {
        if (!isMonitoring || acknowledged_ >= beat || hangReported_) {
            return false;
        }
        hangReported_ = true;
        return true;
    }

    std::uint64_t heartbeat() const { return heartbeat_; }
    std::uint64_t acknowledgedHeartbeat() const { return acknowledged_; }
    bool hangReported() const { return hangReported_; }

private:
    std::uint64_t heartbeat_ = 0;
    std::uint64_t acknowledged_ = 0;
    bool hangReported_ = false;
};

} // namespace vell
