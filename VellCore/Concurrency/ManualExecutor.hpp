#pragma once

#include "VellCore/Concurrency/MainExecutor.hpp"

#include <cstddef>
#include <deque>
#include <mutex>

namespace vell {

// A main executor driven by hand, for tests: jobs queue up until the test thread runs them.
// `schedule` from any thread; `runOne`/`runUntilIdle` from one thread (the test's "UI thread").
// Destroying it with jobs queued ends the process (see RuntimeCheck.hpp): a test drains it, or
// shuts down the work that would resume on it, before it goes.
class ManualExecutor final : public MainExecutor {
public:
    ManualExecutor() = default;
    ~ManualExecutor() override;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    void schedule(Job job) override;

    // Runs the oldest queued job; false when none was queued.
    bool runOne();
    // Runs jobs, including those they queue, until none is left; returns how many ran.
    std::size_t runUntilIdle();
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
};

} // namespace vell
