#pragma once

#include "VellPlatform/CrashReporting/CrashReporter.hpp"

#include <mutex>
#include <vector>

namespace vell::platform::testing {

// A crash-reporting client that sends nothing: it keeps the options it was started with, and
// every event that passed the before-send hook, in memory. `crash` plays a crash captured by
// the handlers. Any thread.
class FakeCrashReporter final : public CrashReporter {
public:
    void start(std::shared_ptr<CrashReportingOptions> options) override {
        std::lock_guard lock(mutex_);
        ++startCount_;
        options_ = std::move(options);
    }
    void close() override {
        std::lock_guard lock(mutex_);
        ++closeCount_;
        options_.reset();
    }
    void capture(CrashReportEvent event) override { pass(std::move(event)); }
    // A crash as the handlers report it: a fatal event through the same hook.
    void crash(CrashReportEvent event) {
        event.level = CrashReportEvent::Level::fatal;
        pass(std::move(event));
    }

    std::shared_ptr<CrashReportingOptions> options() const {
        std::lock_guard lock(mutex_);
        return options_;
    }
    std::vector<CrashReportEvent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    int startCount() const {
        std::lock_guard lock(mutex_);
        return startCount_;
    }
    int closeCount() const {
        std::lock_guard lock(mutex_);
        return closeCount_;
    }

private:
    void pass(CrashReportEvent event) {
        std::shared_ptr<CrashReportingOptions> options = this->options();
        if (!options || !options->enabled || !options->beforeSend) {
            return;
        }
        // The hook runs outside the lock, as the real client runs it on its own threads.
        if (auto passed = options->beforeSend(std::move(event))) {
            std::lock_guard lock(mutex_);
            sent_.push_back(std::move(*passed));
        }
    }

    mutable std::mutex mutex_;
    std::shared_ptr<CrashReportingOptions> options_;
    std::vector<CrashReportEvent> sent_;
    int startCount_ = 0;
    int closeCount_ = 0;
};

} // namespace vell::platform::testing
