#pragma once

#include "VellCore/Concurrency/Task.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vell {

// A lock held across awaits. Waiters get it in the order they asked (FIFO); each resumes on its
// own executor. Waiting is not cancellable. Any coroutine may lock; the guard may be released
// on any thread. Must outlive its guards and waiters.
class AsyncMutex {
public:
    // Releases the lock when destroyed (or at `unlock`), handing it to the next waiter.
    class [[nodiscard]] Guard {
    public:
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                unlock();
                mutex_ = std::exchange(other.mutex_, nullptr);
            }
            return *this;
        }
        ~Guard() { unlock(); }
        void unlock() noexcept {
            if (auto* mutex = std::exchange(mutex_, nullptr)) {
                mutex->release();
            }
        }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* mutex) noexcept : mutex_(mutex) {}
        AsyncMutex* mutex_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // `auto guard = co_await mutex.lock();`
    auto lock() {
        struct Awaiter {
            AsyncMutex& mutex;
            bool await_ready() { return mutex.tryAcquire(); }
            bool await_suspend(std::coroutine_handle<> handle) {
                return mutex.enqueue(handle, &detail::homeExecutor());
            }
            Guard await_resume() noexcept { return Guard(&mutex); }
        };
        return Awaiter{*this};
    }

    // The lock if it is free (and nobody is queued for it), else empty.
    std::optional<Guard> tryLock() {
        if (tryAcquire()) {
            return Guard(this);
        }
        return std::nullopt;
    }

    bool isLocked() const {
        std::lock_guard lock(mutex_);
        return locked_;
    }

private:
    bool tryAcquire();
    // False when the lock was free after all (taken now, no suspension).
    bool enqueue(std::coroutine_handle<> handle, Executor* executor);
    void release() noexcept;

    mutable std::mutex mutex_;
    bool locked_ = false;
    std::deque<std::pair<std::coroutine_handle<>, Executor*>> waiters_;
};

} // namespace vell
