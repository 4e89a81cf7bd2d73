#pragma once

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vell {

template <class T> class TaskHandle;

namespace detail {

// What a spawned task and every holder of its handle share.
template <class T> class SpawnState {
public:
    CancellationToken token; // set by spawnWith

    bool isDone() const {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Once done, the result never changes, so it is read without the lock.
    const Result<T>& result() const { return result_; }

    void complete(Result<T>&& result) {
        std::vector<std::pair<std::coroutine_handle<>, Executor*>> waiters;
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
            done_ = true;
            waiters.swap(waiters_);
            callbacks.swap(callbacks_);
        }
        for (auto& [handle, executor] : waiters) {
            WaitState::resume(handle, executor);
        }
        for (auto& callback : callbacks) {
            callback();
        }
    }

    // False when already done (the caller then reads the result at once).
    bool addWaiter(std::coroutine_handle<> handle, Executor* executor) {
        std::lock_guard lock(mutex_);
        if (done_) {
            return false;
        }
        waiters_.emplace_back(handle, executor);
        return true;
    }

    void whenDone(std::function<void()> callback) {
        {
            std::lock_guard lock(mutex_);
            if (!done_) {
                callbacks_.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }

private:
    mutable std::mutex mutex_;
    bool done_ = false;
    Result<T> result_;
    std::vector<std::pair<std::coroutine_handle<>, Executor*>> waiters_;
    std::vector<std::function<void()>> callbacks_;
};

// Runs a spawned task to its end and records the outcome in the handles' shared state.
template <class T, class MakeTask>
DetachedTask runToCompletion(std::shared_ptr<SpawnState<T>> state, MakeTask makeTask) {
    return runMadeTask<T>(std::move(makeTask),
                          [state](Result<T> result) { state->complete(std::move(result)); });
}

} // namespace detail

// A spawned task, seen from outside. Copies refer to the same task. Dropping every handle does
// not stop the task: it runs to its end. All members may be called from any thread.
template <class T> class TaskHandle {
public:
    TaskHandle() = default;
    explicit operator bool() const noexcept { return static_cast<bool>(state_); }

    // Cancels the task and, through its token, everything it is awaiting. Nothing on an empty
    // handle, so a controller may cancel "the previous run" before there was one.
    void cancel() const {
        if (state_) {
            state_->token.cancel();
        }
    }
    bool isCancelled() const { return state_->token.isCancelled(); }
    bool isDone() const { return state_->isDone(); }

    // Plain code, once isDone(): the value, or the task's exception rethrown.
    T result() const {
        if (!state_->isDone()) {
            throw std::logic_error("TaskHandle::result() read before the task finished");
        }
        return state_->result().get();
    }

    // Runs `callback` on the thread that finishes the task, or at once if it has finished.
    void whenDone(std::function<void()> callback) const { state_->whenDone(std::move(callback)); }

    // `co_await handle.value()`: waits for the task and gives its value or rethrows its
    // exception. Any number of coroutines may wait at once; each resumes on its own executor.
    // Cancelling the waiter does not cancel the task (cancel the handle for that).
    auto value() const {
        struct Awaiter {
            std::shared_ptr<detail::SpawnState<T>> state;
            bool await_ready() const { return state->isDone(); }
            bool await_suspend(std::coroutine_handle<> handle) const {
                return state->addWaiter(handle, &detail::homeExecutor());
            }
            T await_resume() const { return state->result().get(); }
        };
        return Awaiter{state_};
    }

private:
    template <class U, class MakeTask>
    friend TaskHandle<U> spawnWith(Executor&, MakeTask, const CancellationToken&);
    explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::SpawnState<T>> state_;
};

// Starts the task `makeTask()` on `executor`, with a token of its own that is also cancelled
// whenever `parent` is.
template <class T, class MakeTask>
TaskHandle<T> spawnWith(Executor& executor, MakeTask makeTask, const CancellationToken& parent) {
    auto state = std::make_shared<detail::SpawnState<T>>();
    state->token = CancellationToken::childOf(parent);
    auto driver = detail::runToCompletion<T>(state, std::move(makeTask));
    driver.handle.promise().token = state->token;
    executor.scheduleResume(driver.handle);
    return TaskHandle<T>(std::move(state));
}

template <class T, class MakeTask> TaskHandle<T> spawnWith(Executor& executor, MakeTask makeTask) {
    return spawnWith<T>(executor, std::move(makeTask), CancellationToken());
}

// Starts `task` on `executor` as an unstructured task with a cancellation token of its own.
template <class T> TaskHandle<T> spawn(Executor& executor, Task<T> task) {
    return spawnWith<T>(executor, [task = std::move(task)]() mutable { return std::move(task); });
}

// Starts the coroutine `function()` on `executor`, keeping `function` (and its captures) alive
// until the coroutine ends. Prefer this over spawning a capturing lambda's task directly.
template <class Function>
requires detail::IsTask<std::invoke_result_t<Function&>>::value auto spawn(Executor& executor,
                                                                           Function function) {
    using T = typename detail::IsTask<std::invoke_result_t<Function&>>::Value;
    return spawnWith<T>(executor, std::move(function));
}

// Plain threads only (never an executor thread): blocks until the task has finished and gives
// its value or rethrows its exception.
template <class T> T blockingWait(const TaskHandle<T>& handle) {
    detail::requireNonExecutorThread("blockingWait");
    struct Signal {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };
    auto signal = std::make_shared<Signal>();
    handle.whenDone([signal] {
        std::lock_guard lock(signal->mutex);
        signal->done = true;
        signal->condition.notify_all();
    });
    std::unique_lock lock(signal->mutex);
    signal->condition.wait(lock, [&] { return signal->done; });
    return handle.result();
}

// Plain threads only: runs `task` on `executor` (the shared pool by default) and blocks until it
// has finished. With a ManualExecutor, another thread must drain it.
template <class T> T blockingWait(Task<T> task, Executor& executor = sharedThreadPool()) {
    detail::requireNonExecutorThread("blockingWait");
    return blockingWait(spawn(executor, std::move(task)));
}

} // namespace vell
