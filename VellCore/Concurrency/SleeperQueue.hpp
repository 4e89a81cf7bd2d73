#pragma once

// Internal to the clocks: the suspended sleepers of one clock, ordered by deadline.

#include "VellCore/Concurrency/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vell::detail {

struct Sleeper {
    double deadline = 0;
    std::uint64_t order = 0;
    std::coroutine_handle<> handle;
    Executor* executor = nullptr;
    bool cancelled = false;
    WaitState wait;
};

class SleeperQueue {
public:
    // Called under the queue's lock whenever the earliest deadline changes (nullptr: none left).
    using EarliestChanged = std::function<void(const double* earliest)>;

    explicit SleeperQueue(double now = 0, EarliestChanged onEarliestChanged = {})
        : now_(now), onEarliestChanged_(std::move(onEarliestChanged)) {}

    double now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // False when the deadline has already been reached (the sleeper is not queued).
    bool insert(Sleeper& sleeper);
    void remove(Sleeper& sleeper);
    // Sets the time (never backwards), then wakes every sleeper due, earliest first.
    void advanceTo(double time);

    // Suspends the calling task until `deadline`; see Clock::sleepUntil. `currentTime` is the
    // owning clock's reading, for deadlines already reached.
    Task<void> sleepUntil(double deadline, double currentTime);

private:
    void notifyEarliest();

    mutable std::mutex mutex_;
    double now_;
    std::uint64_t nextOrder_ = 0;
    std::map<std::pair<double, std::uint64_t>, Sleeper*> entries_;
    EarliestChanged onEarliestChanged_;
};

} // namespace vell::detail
