#include "VellCore/Concurrency/AsyncMutex.hpp"

namespace vell {

bool AsyncMutex::tryAcquire() {
    std::lock_guard lock(mutex_);
    if (locked_) {
        return false;
    }
    locked_ = true;
    return true;
}

bool AsyncMutex::enqueue(std::coroutine_handle<> handle, Executor* executor) {
    std::lock_guard lock(mutex_);
    if (!locked_) {
        locked_ = true;
        return false;
    }
    waiters_.emplace_back(handle, executor);
    return true;
}

void AsyncMutex::release() noexcept {
    std::pair<std::coroutine_handle<>, Executor*> next;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            locked_ = false;
            return;
        }
        // Ownership passes straight to the first waiter, so nobody can slip in ahead of it.
        next = waiters_.front();
        waiters_.pop_front();
    }
    detail::WaitState::resume(next.first, next.second);
}

} // namespace vell
