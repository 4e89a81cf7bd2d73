#pragma once

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace vell {

template <class T> class TaskGroup;

namespace detail {

template <class T> struct GroupState {
    CancellationToken token;
    Executor* executor = nullptr;
    std::mutex mutex;
    std::size_t running = 0;
    std::deque<Result<T>> finished;
    std::coroutine_handle<> waiter;
    Executor* waiterExecutor = nullptr;

    void childFinished(Result<T>&& result) {
        std::coroutine_handle<> toWake;
        Executor* wakeOn = nullptr;
        {
            std::lock_guard lock(mutex);
            --running;
            finished.push_back(std::move(result));
            toWake = std::exchange(waiter, {});
            wakeOn = waiterExecutor;
        }
        if (toWake) {
            WaitState::resume(toWake, wakeOn);
        }
    }

    // Awaits the next finished child; nullopt once none is running or waiting to be read.
    struct NextAwaiter {
        GroupState& state;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) {
            std::lock_guard lock(state.mutex);
            if (!state.finished.empty() || state.running == 0) {
                return false;
            }
            state.waiter = handle;
            state.waiterExecutor = &detail::homeExecutor();
            return true;
        }
        std::optional<Result<T>> await_resume() {
            std::lock_guard lock(state.mutex);
            if (state.finished.empty()) {
                return std::nullopt;
            }
            std::optional<Result<T>> result(std::move(state.finished.front()));
            state.finished.pop_front();
            return result;
        }
    };
};

template <class T, class MakeTask>
DetachedTask runGroupChild(std::shared_ptr<GroupState<T>> state, MakeTask makeTask) {
    return runMadeTask<T>(std::move(makeTask),
                          [state](Result<T> result) { state->childFinished(std::move(result)); });
}

} // namespace detail

// Structured child tasks, made only by `withTaskGroup`. Children run on the group's executor
// with a token that is cancelled when the group or the task owning the group is cancelled.
// Members are called by the coroutine that owns the group (cancelAll from any thread).
template <class T> class TaskGroup {
public:
    // What next() gives: the child's value (void children: true), or empty when none is left.
    using Next = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    // Starts `child` on the group's executor.
    void add(Task<T> child) {
        start([child = std::move(child)]() mutable { return std::move(child); });
    }

    // Starts the coroutine `function()`, keeping `function` and its captures alive until it ends.
    template <class Function>
    requires std::is_same_v<std::invoke_result_t<Function&>, Task<T>>
    void add(Function function) { start(std::move(function)); }

    // The next child to finish, in the order they finish; rethrows that child's exception.
    Task<Next> next() {
        typename detail::GroupState<T>::NextAwaiter awaiter{*state_};
        auto result = co_await awaiter;
        if constexpr (std::is_void_v<T>) {
            if (!result) {
                co_return false;
            }
            std::move(*result).get();
            co_return true;
        } else {
            if (!result) {
                co_return std::nullopt;
            }
            co_return std::move(*result).get();
        }
    }

    void cancelAll() const { state_->token.cancel(); }
    bool isCancelled() const { return state_->token.isCancelled(); }
    // True when no child is running and every finished one has been read.
    bool isEmpty() const {
        std::lock_guard lock(state_->mutex);
        return state_->running == 0 && state_->finished.empty();
    }

    // Waits for every running child, discarding their results.
    Task<void> waitForAll() {
        for (;;) {
            typename detail::GroupState<T>::NextAwaiter awaiter{*state_};
            auto result = co_await awaiter;
            if (!result) {
                co_return;
            }
        }
    }

private:
    template <class MakeTask> void start(MakeTask makeTask) {
        {
            std::lock_guard lock(state_->mutex);
            ++state_->running;
        }
        auto driver = detail::runGroupChild<T>(state_, std::move(makeTask));
        driver.handle.promise().token = state_->token;
        state_->executor->scheduleResume(driver.handle);
    }

    template <class U, class Body>
    friend auto withTaskGroup(Executor& executor, Body body)
        -> Task<typename detail::IsTask<std::invoke_result_t<Body&, TaskGroup<U>&>>::Value>;

    TaskGroup(Executor& executor, const CancellationToken& parent)
        : state_(std::make_shared<detail::GroupState<T>>()) {
        state_->token = CancellationToken::childOf(parent);
        state_->executor = &executor;
    }

    std::shared_ptr<detail::GroupState<T>> state_;
};

// Runs `body(group)` with a new group whose children run on `executor`. When the body returns,
// the children still running are awaited (their results and errors discarded). When the body
// throws (or is cancelled), the children still running are cancelled, awaited, and then the
// body's exception is rethrown. No child outlives the call.
template <class T, class Body>
auto withTaskGroup(Executor& executor, Body body)
    -> Task<typename detail::IsTask<std::invoke_result_t<Body&, TaskGroup<T>&>>::Value> {
    using R = typename detail::IsTask<std::invoke_result_t<Body&, TaskGroup<T>&>>::Value;
    TaskGroup<T> group(executor, currentCancellationToken());
    detail::Result<R> result;
    try {
        if constexpr (std::is_void_v<R>) {
            co_await body(group);
            result.setValue();
        } else {
            result.setValue(co_await body(group));
        }
    } catch (...) {
        result.setException(std::current_exception());
        group.cancelAll();
    }
    co_await group.waitForAll();
    co_return std::move(result).get();
}

// The same, with the children on the shared background pool.
template <class T, class Body> auto withTaskGroup(Body body) {
    return withTaskGroup<T>(sharedThreadPool(), std::move(body));
}

} // namespace vell
