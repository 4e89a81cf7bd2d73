#pragma once

// Keeps at most one local language model loaded in the process. An engine takes the
// residency's lease for a whole preparation or request: when another owner's model is resident,
// its unload runs first. The holder loads its model only while it holds the lease, so two
// models are never in memory together. A resident model is unloaded after 90 idle seconds, on
// memory pressure, or when its owner asks.
//
// The lease is one FIFO lock, held across awaits (while an unload runs and while the holder
// loads and generates); requests queue in arrival order whatever their kind. Unload closures
// run while the lock is held and must not call back into the residency; they must finish their
// work even in a cancelled task.
//
// Threading: an actor on its own serial executor; every operation may be awaited from any task.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <coroutine>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vell {

class Clock;

class LanguageModelResidency {
public:
    using Unload = std::function<Task<void>()>;

    struct Lease {
        UUID id;
        friend bool operator==(const Lease&, const Lease&) = default;
    };

    static constexpr double defaultIdleDelay = 90;

    // The process-wide instance on the system's monotonic clock; never destroyed.
    static LanguageModelResidency& shared();

    // An instance of its own for tests. `clock` must outlive it; call shutdown() before it goes.
    LanguageModelResidency(Executor& target, Clock& clock, double idleDelay = defaultIdleDelay);
    LanguageModelResidency(const LanguageModelResidency&) = delete;
    LanguageModelResidency& operator=(const LanguageModelResidency&) = delete;

    // Waits for the lock (not interruptible), then makes `owner` the resident, unloading
    // another resident first. Throws CancellationError, after giving the lock back, when the
    // task is cancelled at the grant or after the previous model's unload. The resident owner's
    // later acquires drop their `unload`: the first one's stays.
    Task<Lease> acquire(UUID owner, Unload unload);
    // Gives the lock back (and unloads the resident first when memory pressure is pending). A
    // stale or repeated release is ignored.
    Task<void> release(Lease lease);
    // Unloads `owner`'s model if it is resident, after everything queued before it.
    Task<void> evict(UUID owner);
    // Unloads the resident now when the lock is free; otherwise the holder's release does.
    Task<void> memoryPressure();

    // The owner whose model is recorded as resident, if any.
    Task<std::optional<UUID>> residentOwner();
    // Stops the idle countdown and waits until every countdown has ended. Owners call it before
    // the residency goes.
    Task<void> shutdown();

private:
    struct Resident {
        UUID owner;
        Unload unload;
    };
    struct WaitForLock;

    Task<void> lock();
    void unlock();
    Task<void> expire(UUID owner);
    Task<void> unloadResident();

    Clock& clock_;
    double idleDelay_;
    std::optional<UUID> active_;
    std::deque<std::coroutine_handle<>> waiters_;
    std::optional<Resident> resident_;
    bool pressurePending_ = false;
    TaskHandle<void> idleTask_;
    // Every countdown started, so that shutdown() can wait for the cancelled ones to end.
    std::vector<TaskHandle<void>> countdowns_;
    SerialExecutor executor_;
};

} // namespace vell
