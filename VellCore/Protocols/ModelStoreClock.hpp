#pragma once

// The current time and waiting, for the model store (its availability registry, installer,
// warmer and job store), so that they run the same way on a fixture clock as on the system's.
// A plain interface: any conformer.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Date.hpp"

namespace vell {

class ModelStoreClock {
public:
    virtual ~ModelStoreClock() = default;

    // The current time. Any thread; cannot fail.
    virtual Date now() const = 0;
    // Returns after `seconds`; fails with CancellationError when the waiting task is cancelled.
    virtual Task<void> sleep(double seconds) = 0;
};

} // namespace vell
