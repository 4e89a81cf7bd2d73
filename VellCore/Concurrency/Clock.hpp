#pragma once

#include "VellCore/Concurrency/Task.hpp"

namespace vell {

// Time as the system reads it: seconds as a double. Every component that reads the time or
// sleeps takes a Clock so tests can drive time. `now` from any thread; `sleep` inside a task.
class Clock {
public:
    virtual ~Clock() = default;

    virtual double now() const = 0;
    // Suspends until now() reaches `deadline`; throws CancellationError as soon as the task is
    // cancelled (also when it already was). Resumes on the executor it was awaited from.
    virtual Task<void> sleepUntil(double deadline) = 0;

    Task<void> sleep(double seconds) { return sleepUntil(now() + seconds); }
};

// The machine's clocks. Any thread may read them; sleeps are served by one timer thread per kind,
// which queues each woken sleeper on the executor it slept on.
class SystemClock final : public Clock {
public:
    enum class Kind {
        monotonic,  // CLOCK_MONOTONIC: stops while the machine is suspended
        continuous, // CLOCK_BOOTTIME: keeps counting through suspend
        wall,       // CLOCK_REALTIME, as seconds since 2001-01-01 00:00:00 UTC (a Date)
    };

    explicit SystemClock(Kind kind = Kind::monotonic) noexcept : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

    double now() const override;
    Task<void> sleepUntil(double deadline) override;

private:
    Kind kind_;
};

} // namespace vell
