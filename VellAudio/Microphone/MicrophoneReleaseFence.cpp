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
    {
        std::lock_guard guard(lock_);
        if (!waiter_) {
            id = nextID_++;
            waiter_ = Waiter{id, gate, false};
        }
    }
    if (id == 0) {
        throw audioStorageFailure("The microphone release boundary is already being finalized.",
                                  DiagnosticCause::Reason::checkpointAlreadyFinalizing);
    }
    // Queued behind every block already handed to the capture thread.
    std::weak_ptr<MicrophoneReleaseFence> weak = weak_from_this();
    queue.post([weak, id] {
        if (auto fence = weak.lock()) {
            std::lock_guard guard(fence->lock_);
            if (fence->waiter_ && fence->waiter_->id == id) {
                fence->waiter_->isArmed = true;
            }
        }
    });
    auto onTimeout = [weak, id] {
        if (auto fence = weak.lock()) {
            fence->expire(id);
        }
    };
    spawn(timerExecutor_, expireLater(clock_, timeout, weak, std::move(onTimeout)));
    co_await gate.value();
}

void MicrophoneReleaseFence::expire(std::uint64_t id) {
    std::optional<OneShot<void>> gate;
    {
        std::lock_guard guard(lock_);
        if (waiter_ && waiter_->id == id) {
            gate = waiter_->gate;
            waiter_.reset();
        }
    }
    if (gate) {
        gate->fail(std::make_exception_ptr(audioStorageFailure(
            "The microphone did not deliver the release-boundary audio in time.",
            DiagnosticCause::Reason::checkpointBoundaryTimeout)));
    }
}

void MicrophoneReleaseFence::didDeliverSample() {
    std::optional<OneShot<void>> gate;
    {
        std::lock_guard guard(lock_);
        if (waiter_ && waiter_->isArmed) {
            gate = waiter_->gate;
            waiter_.reset();
        }
    }
    if (gate) {
        gate->resolve();
    }
}

void MicrophoneReleaseFence::cancel() {
    std::optional<OneShot<void>> gate;
    {
        std::lock_guard guard(lock_);
        if (waiter_) {
            gate = waiter_->gate;
            waiter_.reset();
        }
    }
    if (gate) {
        gate->fail(std::make_exception_ptr(CancellationError()));
    }
}

} // namespace vell
