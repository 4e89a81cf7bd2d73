#pragma once

#include "VellCore/Concurrency/MainExecutor.hpp"

#include <cstddef>
#include <deque>
#include <mutex>

namespace vell {

// A main executor driven by hand, for tests: jobs queue up until the test thread runs them.
// `schedule` from any thread; `runOne`/`runUntilIdle` from one thread (the test's "UI thread").
class ManualExecutor final : public MainExecutor {
public:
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
