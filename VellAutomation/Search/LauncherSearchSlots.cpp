#include "VellAutomation/Search/LauncherSearchSlots.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <algorithm>

namespace vell {

LauncherSearchSlots::LauncherSearchSlots(int limit)
    : limit_(limit), executor_(sharedThreadPool()) {}

int LauncherSearchSlots::active() const {
    std::lock_guard lock(countsMutex_);
    return active_;
}

std::size_t LauncherSearchSlots::waiting() const {
    std::lock_guard lock(countsMutex_);
    return waiters_.size();
}

Task<void> LauncherSearchSlots::acquire() {
    co_await resumeOn(executor_);
    checkCancellation();
    if (active_ < limit_) {
        std::lock_guard lock(countsMutex_);
        ++active_;
        co_return;
    }
    const UUID id = UUID::random();
    OneShot<void> granted;
    {
        std::lock_guard lock(countsMutex_);
        waiters_.push_back({id, granted});
    }
    bool cancelled = false;
    try {
        co_await granted.value();
    } catch (const CancellationError&) {
        cancelled = true;
    }
    co_await resumeOn(executor_);
    if (!cancelled) {
        co_return; // the slot was handed over by a release
    }
    std::lock_guard lock(countsMutex_);
    const auto waiter =
        std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.id == id; });
    if (waiter != waiters_.end()) {
        waiters_.erase(waiter);
        throw CancellationError();
    }
    // A release reached this waiter first: it holds the slot and gives it back when it ends.
}

Task<void> LauncherSearchSlots::release() {
    co_await resumeOn(executor_);
    std::lock_guard lock(countsMutex_);
    if (!waiters_.empty()) {
        const Waiter next = waiters_.front();
        waiters_.pop_front();
        next.granted.resolve();
        co_return;
    }
    --active_;
}

Task<void> LauncherSearchSlots::run(std::function<Task<void>()> operation) {
    co_await acquire();
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await release();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace vell
