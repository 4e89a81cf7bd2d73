#include "VellCore/Concurrency/SleeperQueue.hpp"

#include "VellCore/Foundation/Error.hpp"

#include <cmath>
#include <stdexcept>

namespace vell::detail {

bool SleeperQueue::insert(Sleeper& sleeper) {
    std::lock_guard lock(mutex_);
    if (sleeper.deadline <= now_) {
        return false;
    }
    sleeper.order = nextOrder_++;
    auto [position, inserted] =
        entries_.emplace(std::pair(sleeper.deadline, sleeper.order), &sleeper);
    if (position == entries_.begin()) {
        notifyEarliest();
    }
    return inserted;
}

void SleeperQueue::remove(Sleeper& sleeper) {
    std::lock_guard lock(mutex_);
    auto position = entries_.find(std::pair(sleeper.deadline, sleeper.order));
    if (position == entries_.end() || position->second != &sleeper) {
        return;
    }
    const bool wasEarliest = position == entries_.begin();
    entries_.erase(position);
    if (wasEarliest) {
        notifyEarliest();
    }
}

void SleeperQueue::advanceTo(double time) {
    std::vector<Sleeper*> due;
    {
        std::lock_guard lock(mutex_);
        if (time > now_) {
            now_ = time;
        }
        while (!entries_.empty() && entries_.begin()->first.first <= now_) {
            Sleeper* sleeper = entries_.begin()->second;
            entries_.erase(entries_.begin());
            // A sleeper whose cancellation won is being resumed by the canceller.
            if (sleeper->wait.tryClaim()) {
                due.push_back(sleeper);
            }
        }
        notifyEarliest();
    }
    for (Sleeper* sleeper : due) {
        sleeper->wait.deliver(sleeper->handle, sleeper->executor);
    }
}

void SleeperQueue::notifyEarliest() {
    if (onEarliestChanged_) {
        onEarliestChanged_(entries_.empty() ? nullptr : &entries_.begin()->first.first);
    }
}

namespace {

struct SleepAwaiter {
    SleeperQueue& queue;
    CancellationToken token;
    Sleeper sleeper;
    CancellationRegistration registration;

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle) {
        sleeper.handle = handle;
        sleeper.executor = &detail::homeExecutor();
        if (!queue.insert(sleeper)) {
            return false;
        }
        registration = token.onCancel([this] {
            if (sleeper.wait.tryClaim()) {
                queue.remove(sleeper);
                sleeper.cancelled = true;
                sleeper.wait.deliver(sleeper.handle, sleeper.executor);
            }
        });
        return sleeper.wait.finishSuspend();
    }

    void await_resume() {
        registration.reset();
        if (sleeper.cancelled) {
            throw CancellationError();
        }
    }
};

} // namespace

Task<void> SleeperQueue::sleepUntil(double deadline, double currentTime) {
    if (std::isnan(deadline)) {
        throw std::invalid_argument("sleep deadline is not a number");
    }
    checkCancellation();
    if (deadline <= currentTime) {
        co_return;
    }
    SleepAwaiter awaiter{*this, currentCancellationToken(), {}, {}};
    awaiter.sleeper.deadline = deadline;
    co_await awaiter;
}

} // namespace vell::detail
