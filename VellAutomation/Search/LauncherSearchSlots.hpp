#pragma once

// A gate of a fixed number of slots: at most `limit` operations run at once, the others wait
// in arrival order. A waiter cancelled while it waits leaves the queue at once without a slot;
// one that a release reached first keeps the slot and gives it back when it ends. An actor.

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <deque>
#include <functional>

namespace vell {

class LauncherSearchSlots {
public:
    explicit LauncherSearchSlots(int limit);

    // Runs `operation` holding one slot, giving it back however the operation ends. Fails with
    // CancellationError when cancelled before a slot was taken.
    Task<void> run(std::function<Task<void>()> operation);

    // Slots held now and waiters queued (for tests and diagnostics).
    int active() const;
    std::size_t waiting() const;

private:
    Task<void> acquire();
    Task<void> release();

    struct Waiter {
        UUID id;
        OneShot<void> granted;
    };
    const int limit_;
    int active_ = 0;
    std::deque<Waiter> waiters_;
    mutable std::mutex countsMutex_; // only for the two readers above
    SerialExecutor executor_;
};

} // namespace vell
