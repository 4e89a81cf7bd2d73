#pragma once

// The model store's production clock: wall-clock dates for its records, and sleeps between
// retries measured on the monotonic clock so a changed system time neither shortens nor
// stretches them. A sleep of zero, a negative or a not-a-number length returns at once.
// Stateless: share it between actors freely.

#include "VellCore/Concurrency/Clock.hpp"

namespace vell {

class SystemModelStoreClock final : public Clock {
public:
    // Seconds since 2001-01-01 (a Date), read fresh on every call.
    double now() const override;
    // Cancellation ends a sleep early with CancellationError.
    Task<void> sleepUntil(double deadline) override;
};

} // namespace vell
