#pragma once

// Lets one caller wait until the capture has delivered the first frame that arrives after
// everything already queued on the capture thread, with a time limit: at key release the
// rescue checkpoint then holds all audio up to the release. At most one waiter at a time.

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vell {

class CaptureQueue;
class Clock;
class Executor;

class MicrophoneReleaseFence : public std::enable_shared_from_this<MicrophoneReleaseFence> {
public:
    // The time limit runs on `clock`; its timer task runs on `timerExecutor`.
    MicrophoneReleaseFence(Clock& clock, Executor& timerExecutor);

    // Any thread but the capture thread. Throws the "already being finalized" storage failure
    // when a wait is pending (that wait goes on).
    Task<void> waitForNextSample(CaptureQueue& queue, double timeout);
    // The capture thread, after a frame reached the sample handler.
    void didDeliverSample();
    // Ends a pending wait with cancellation.
    void cancel();
    // Ends a pending wait with cancellation and waits until its time limit has ended too.
    Task<void> shutdown();

private:
    struct Waiter {
        std::uint64_t id;
        OneShot<void> gate;
        bool isArmed;
        // The wait's time limit; cancelled once the wait is settled either way.
        TaskHandle<void> timer;
    };
    // Under lock_: the pending wait, taken out, its time limit cancelled.
    std::optional<Waiter> takeWaiterLocked();
    void expire(std::uint64_t id);

    Clock& clock_;
    Executor& timerExecutor_;
    std::mutex lock_;
    std::optional<Waiter> waiter_;
    std::uint64_t nextID_ = 1;
    // The time limit of the latest wait, for shutdown to await.
    TaskHandle<void> lastTimer_;
};

} // namespace vell
