#include "VellAudio/Microphone/MicrophoneReleaseFence.hpp"

#include "VellAudio/AudioFailures.hpp"
#include "VellAudio/Microphone/CaptureQueue.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

namespace vell {
namespace {

Task<void> expireLater(Clock& clock, double timeout, std::weak_ptr<MicrophoneReleaseFence> fence,
                       std::function<void()> onTimeout) {
    try {
        co_await clock.sleep(timeout);
    } catch (...) {
        co_return;
    }
    if (fence.lock()) {
        onTimeout();
    }
}

} // namespace

MicrophoneReleaseFence::MicrophoneReleaseFence(Clock& clock, Executor& timerExecutor)
    : clock_(clock), timerExecutor_(timerExecutor) {}

Task<void> MicrophoneReleaseFence::waitForNextSample(CaptureQueue& queue, double timeout) {
    OneShot<void> gate;
    std::uint64_t id = 0;
    std::weak_ptr<MicrophoneReleaseFence> weak = weak_from_this();
    {
        std::lock_guard guard(lock_);
        if (!waiter_) {
            id = nextID_++;
            waiter_ = Waiter{id, gate, false, {}};
        }
    }
    if (id == 0) {
        throw audioStorageFailure("The microphone release boundary is already being finalized.",
                                  DiagnosticCause::Reason::checkpointAlreadyFinalizing);
    }
    // Queued behind every block already handed to the capture thread. Armed before the time
    // limit starts, so a block handed over once the limit runs is one the wait sees.
    queue.post([weak, id] {
        if (auto fence = weak.lock()) {
            std::lock_guard guard(fence->lock_);
            if (fence->waiter_ && fence->waiter_->id == id) {
                fence->waiter_->isArmed = true;
            }
        }
    });
    {
        std::lock_guard guard(lock_);
        // A block may have settled the wait already; then there is nothing to time.
        if (waiter_ && waiter_->id == id) {
            auto onTimeout = [weak, id] {
                if (auto fence = weak.lock()) {
                    fence->expire(id);
                }
            };
            lastTimer_ =
                spawn(timerExecutor_, expireLater(clock_, timeout, weak, std::move(onTimeout)));
            waiter_->timer = lastTimer_;
        }
    }
    co_await gate.value();
}

std::optional<MicrophoneReleaseFence::Waiter> MicrophoneReleaseFence::takeWaiterLocked() {
    std::optional<Waiter> waiter = std::exchange(waiter_, std::nullopt);
    if (waiter) {
        waiter->timer.cancel();
    }
    return waiter;
}

void MicrophoneReleaseFence::expire(std::uint64_t id) {
    std::optional<Waiter> waiter;
    {
        std::lock_guard guard(lock_);
        if (waiter_ && waiter_->id == id) {
            waiter = takeWaiterLocked();
        }
    }
    if (waiter) {
        waiter->gate.fail(std::make_exception_ptr(audioStorageFailure(
            "The microphone did not deliver the release-boundary audio in time.",
            DiagnosticCause::Reason::checkpointBoundaryTimeout)));
    }
}

void MicrophoneReleaseFence::didDeliverSample() {
    std::optional<Waiter> waiter;
    {
        std::lock_guard guard(lock_);
        if (waiter_ && waiter_->isArmed) {
            waiter = takeWaiterLocked();
        }
    }
    if (waiter) {
        waiter->gate.resolve();
    }
}

void MicrophoneReleaseFence::cancel() {
    std::optional<Waiter> waiter;
    {
        std::lock_guard guard(lock_);
        waiter = takeWaiterLocked();
    }
    if (waiter) {
        waiter->gate.fail(std::make_exception_ptr(CancellationError()));
    }
}

Task<void> MicrophoneReleaseFence::shutdown() {
    const auto self = shared_from_this();
    cancel();
    TaskHandle<void> timer;
    {
        std::lock_guard guard(lock_);
        timer = lastTimer_;
    }
    if (timer) {
        co_await timer.value(); // a cancelled time limit ends quietly
    }
}

} // namespace vell
