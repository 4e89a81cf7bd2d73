#pragma once

// Waiting in tests for something that happens on another thread, without sleeping: the side that
// makes the change calls `notify()` on a Signal and the test waits for the state it expects,
// re-checked at every notification. The limit only keeps a broken test from hanging; no outcome
// depends on it, and a passing test never reaches it.

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vell::testing {

// How long a test waits for something that should happen promptly before it calls it a hang:
// long enough for a heavily loaded machine under a sanitizer.
inline constexpr std::chrono::seconds hangGuard{30};

class Signal {
public:
    // Any thread, holding any lock of its own: the waiter evaluates its predicate outside this
    // signal's lock.
    void notify() {
        {
            std::lock_guard lock(mutex_);
            ++generation_;
        }
        changed_.notify_all();
    }

    // Waits until `predicate` holds; false when the limit ran out first.
    template <class Predicate>
    bool waitUntil(Predicate predicate, std::chrono::steady_clock::duration limit = hangGuard) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::uint64_t seen = 0;
            {
                std::lock_guard lock(mutex_);
                seen = generation_;
            }
            if (predicate()) {
                return true;
            }
            std::unique_lock lock(mutex_);
            if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
                lock.unlock();
                return predicate();
            }
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
};

// Waits until the task of `handle` has finished; false when the limit ran out first.
template <class T>
bool finishes(const TaskHandle<T>& handle, std::chrono::steady_clock::duration limit = hangGuard) {
    auto done = std::make_shared<Signal>();
    handle.whenDone([done] { done->notify(); });
    return done->waitUntil([&] { return handle.isDone(); }, limit);
}

// For state that announces no change (a manual clock's sleepers, a file on disk, a count kept by
// the code under test): re-checks `predicate` every millisecond until it holds; false when the
// limit ran out first. The only poll of the tests: where a change can notify a Signal, wait on
// that instead.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::steady_clock::duration limit = hangGuard) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A main executor the test thread drives by hand, as ManualExecutor, that also announces every
// job queued, so the test can wait for work that other threads hand it instead of polling.
class NotifyingExecutor final : public MainExecutor {
public:
    void schedule(Job job) override {
        // Run as this executor's own job, so what the job awaits resumes here, announced too.
        jobs_.schedule([this, job = std::move(job)] {
            detail::ExecutorScope scope(this);
            job();
        });
        queued_.notify();
    }
    bool runOne() { return jobs_.runOne(); }
    std::size_t runUntilIdle() { return jobs_.runUntilIdle(); }
    std::size_t pendingCount() const { return jobs_.pendingCount(); }

    // Waits, running nothing, until a job is queued; false when the limit ran out first.
    bool waitForJob(std::chrono::steady_clock::duration limit = hangGuard) {
        return queued_.waitUntil([this] { return jobs_.pendingCount() > 0; }, limit);
    }

    // Runs jobs as they come until `done` holds; false when the limit ran out first. `done` is
    // re-checked after the jobs queued here, so it should turn true through them.
    template <class Predicate>
    bool runUntil(Predicate done, std::chrono::steady_clock::duration limit = hangGuard) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            jobs_.runUntilIdle();
            if (done()) {
                return true;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (!queued_.waitUntil([&] { return jobs_.pendingCount() > 0 || done(); }, left)) {
                return false;
            }
        }
    }

private:
    ManualExecutor jobs_;
    Signal queued_;
};

} // namespace vell::testing
