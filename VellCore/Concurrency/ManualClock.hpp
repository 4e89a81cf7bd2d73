#pragma once

#include "VellCore/Concurrency/Clock.hpp"

#include <cstddef>
#include <memory>

namespace vell {

namespace detail {
class SleeperQueue;
}

// A clock for tests: time moves only when the test advances it. Sleepers whose deadline is
// reached wake in deadline order (in sleep order on ties), each queued on its own executor.
// Any thread may call any member. Must outlive the tasks sleeping on it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0);
    ~ManualClock() override;

    double now() const override;
    Task<void> sleepUntil(double deadline) override;

    // Moves time forward by `seconds` (negative is ignored) and wakes the sleepers now due.
    void advance(double seconds);
    // Moves time to `time` if it is later than now, and wakes the sleepers now due.
    void advanceTo(double time);
    // How many tasks are sleeping on this clock.
    std::size_t sleeperCount() const;

private:
    std::unique_ptr<detail::SleeperQueue> sleepers_;
};

} // namespace vell
