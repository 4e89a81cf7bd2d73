#include "VellMLXLanguage/Residency/LanguageModelResidency.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/Error.hpp"

namespace vell {

LanguageModelResidency& LanguageModelResidency::shared() {
    // The countdown keeps running while the machine sleeps.
    static SystemClock* clock = new SystemClock(SystemClock::Kind::continuous);
    static LanguageModelResidency* instance =
        new LanguageModelResidency(sharedThreadPool(), *clock);
    return *instance;
}

LanguageModelResidency::LanguageModelResidency(Executor& target, Clock& clock, double idleDelay)
    : clock_(clock), idleDelay_(idleDelay), executor_(target) {}

// Parks the caller; unlock() hands it the lock (with a fresh token already set) and resumes it.
struct LanguageModelResidency::WaitForLock {
    LanguageModelResidency& residency;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { residency.waiters_.push_back(handle); }
    void await_resume() const noexcept {}
};

Task<void> LanguageModelResidency::lock() {
    // Every request, granted or queued, stops the idle countdown.
    idleTask_.cancel();
    idleTask_ = {};
    if (!active_) {
        active_ = UUID::random();
        co_return;
    }
    WaitForLock turn{*this};
    co_await turn;
}

void LanguageModelResidency::unlock() {
    if (!waiters_.empty()) {
        // The lock passes straight on: no idle countdown in between.
        active_ = UUID::random();
        const auto next = waiters_.front();
        waiters_.pop_front();
        executor_.scheduleResume(next);
        return;
    }
    active_.reset();
    if (!resident_) {
        return;
    }
    const UUID owner = resident_->owner;
    idleTask_ = spawn(executor_, [this, owner]() -> Task<void> {
        try {
            co_await clock_.sleep(idleDelay_);
        } catch (const CancellationError&) {
            co_return;
        }
        co_await expire(owner);
    });
    std::erase_if(countdowns_,
                  [](const TaskHandle<void>& countdown) { return countdown.isDone(); });
    countdowns_.push_back(idleTask_);
}

Task<void> LanguageModelResidency::unloadResident() {
    if (auto previous = std::exchange(resident_, std::nullopt)) {
        co_await previous->unload();
        co_await resumeOn(executor_);
    }
}

Task<LanguageModelResidency::Lease> LanguageModelResidency::acquire(UUID owner, Unload unload) {
    co_await resumeOn(executor_);
    co_await lock();
    if (isCancelled()) {
        unlock();
        throw CancellationError();
    }
    if (resident_ && resident_->owner == owner) {
        co_return Lease{*active_};
    }
    co_await unloadResident();
    if (isCancelled()) {
        // The previous model is gone and the new owner is not recorded.
        unlock();
        throw CancellationError();
    }
    resident_ = Resident{owner, std::move(unload)};
    co_return Lease{*active_};
}

Task<void> LanguageModelResidency::release(Lease lease) {
    co_await resumeOn(executor_);
    if (!active_ || *active_ != lease.id) {
        co_return;
    }
    if (pressurePending_) {
        pressurePending_ = false;
        co_await unloadResident();
    }
    unlock();
}

Task<void> LanguageModelResidency::evict(UUID owner) {
    co_await resumeOn(executor_);
    co_await lock();
    if (resident_ && resident_->owner == owner) {
        co_await unloadResident();
    }
    unlock();
}

Task<void> LanguageModelResidency::memoryPressure() {
    co_await resumeOn(executor_);
    pressurePending_ = true;
    if (active_) {
        co_return;
    }
    co_await lock();
    pressurePending_ = false;
    co_await unloadResident();
    unlock();
}

Task<void> LanguageModelResidency::expire(UUID owner) {
    co_await resumeOn(executor_);
    if (isCancelled() || active_ || !resident_ || resident_->owner != owner) {
        co_return;
    }
    co_await evict(owner);
}

Task<std::optional<UUID>> LanguageModelResidency::residentOwner() {
    co_await resumeOn(executor_);
    co_return resident_ ? std::optional(resident_->owner) : std::nullopt;
}

Task<void> LanguageModelResidency::shutdown() {
    co_await resumeOn(executor_);
    idleTask_.cancel();
    idleTask_ = {};
    const auto countdowns = std::exchange(countdowns_, {});
    for (const auto& countdown : countdowns) {
        countdown.cancel();
        co_await countdown.value();
    }
    co_await resumeOn(executor_);
}

} // namespace vell
