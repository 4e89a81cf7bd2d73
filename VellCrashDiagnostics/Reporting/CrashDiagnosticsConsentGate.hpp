#pragma once

// The consent flag every event checks, and the count of error reports waiting on the reports
// queue. Shared by the main thread, the reports queue and the before-send hook; every access
// holds its lock. A new gate is made at every start, so jobs of an earlier start keep reading
// the gate of their own moment.

#include <cstdint>
#include <mutex>

namespace vell {

class CrashDiagnosticsConsentGate {
public:
    static constexpr std::int64_t maximumPendingWork = 50;

    bool hasConsent() const {
        std::lock_guard lock(mutex_);
        return hasConsent_;
    }
    void setConsent(bool consent) {
        std::lock_guard lock(mutex_);
        hasConsent_ = consent;
    }
    std::int64_t pendingWork() const {
        std::lock_guard lock(mutex_);
        return pendingWork_;
    }
    // Counts one more waiting report; false (and nothing counted) without consent or when the
    // queue is full.
    bool beginWork() {
        std::lock_guard lock(mutex_);
        if (!hasConsent_ || pendingWork_ >= maximumPendingWork) {
            return false;
        }
        ++pendingWork_;
        return true;
    }
    void endWork() {
        std::lock_guard lock(mutex_);
        --pendingWork_;
    }

private:
    mutable std::mutex mutex_;
    bool hasConsent_ = false;
    std::int64_t pendingWork_ = 0;
};

} // namespace vell
