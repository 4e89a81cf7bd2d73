#pragma once

// Coroutines of this runtime.
//
// A `Task<T>` is lazy: calling a coroutine function creates it suspended, and nothing runs until
// it is awaited (`co_await`, which runs it inline at once, sharing the awaiting task's
// cancellation token) or handed to `spawn` (which queues it on an executor with a token of its
// own). A task is awaited at most once (checked in every build). After the awaited task finishes,
// the awaiting coroutine continues on the executor it was running on when it started awaiting, even
// when the awaited work moved elsewhere (`resumeOn`) and finished on another thread: a coroutine on
// an actor's executor stays on that executor.
//
// Compiler caution (g++ 12): a braced temporary of a class with a non-trivial destructor (a
// record built with `T{...}`, a lambda capturing by value) written inside an expression that
// contains `co_await` is destroyed twice. Name it first (`auto body = [...]{...};` then
// `co_await withTaskGroup<int>(executor, std::move(body))`), or capture by reference.

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Executor.hpp"
#include "VellCore/Concurrency/Result.hpp"
#include "VellCore/Concurrency/RuntimeCheck.hpp"

#include <atomic>
#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

namespace vell {

template <class T = void> class Task;

namespace detail {

// Wraps every awaiter a task awaits so that the task is marked as the thread's current
// coroutine again whenever it resumes, on whichever thread that is.
template <class Inner> struct ContextAwaiter {
    Inner inner;
    PromiseBase* promise;

    bool await_ready() { return inner.await_ready(); }
    template <class P> auto await_suspend(std::coroutine_handle<P> handle) {
        return inner.await_suspend(handle);
    }
    decltype(auto) await_resume() {
        enterCoroutine(promise);
        return inner.await_resume();
    }
};

struct PromiseBase {
    CancellationToken token;
    std::coroutine_handle<> continuation;
    // Where the awaiting coroutine continues once this one finishes.
    Executor* resumeExecutor = nullptr;
    // The executor this coroutine last ran on (see homeExecutor).
    Executor* executor = nullptr;
    // Raised both by the awaiter (once it has started this task) and by this task (when it
    // finishes); whichever of the two comes second continues the awaiting coroutine.
    std::atomic<bool> handOver{false};

    struct InitialAwaiter {
        PromiseBase* promise;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept { enterCoroutine(promise); }
    };
    InitialAwaiter initial_suspend() noexcept { return {this}; }

    template <class Awaitable> auto await_transform(Awaitable&& awaitable) {
        if constexpr (requires { std::forward<Awaitable>(awaitable).operator co_await(); }) {
            using Inner = decltype(std::forward<Awaitable>(awaitable).operator co_await());
            return ContextAwaiter<Inner>{std::forward<Awaitable>(awaitable).operator co_await(),
                                         this};
        } else {
            return ContextAwaiter<Awaitable&>{awaitable, this};
        }
    }
};

// Hands control back to the awaiting coroutine. A task that finished before its awaiter was
// done suspending leaves it to the awaiter to go on (so synchronous completions do not grow the
// stack). Otherwise the awaiter continues inline when already on its executor, or is queued
// there (it always has one: see homeExecutor).
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) const noexcept {
        PromiseBase& promise = handle.promise();
        currentPromise() = nullptr;
        std::coroutine_handle<> continuation = promise.continuation;
        Executor* executor = promise.resumeExecutor;
        if (!continuation || !promise.handOver.exchange(true, std::memory_order_acq_rel)) {
            return std::noop_coroutine();
        }
        if (executor == currentExecutor()) {
            return continuation;
        }
        executor->scheduleResume(continuation); // the frame may be gone from here on
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T> struct TaskPromise : PromiseBase {
    Result<T> result;
    template <class U = T> void return_value(U&& value) { result.setValue(std::forward<U>(value)); }
    void unhandled_exception() noexcept { result.setException(std::current_exception()); }
};

template <> struct TaskPromise<void> : PromiseBase {
    Result<void> result;
    void return_void() noexcept { result.setValue(); }
    void unhandled_exception() noexcept { result.setException(std::current_exception()); }
};

template <class X> struct IsTask : std::false_type {};
template <class T> struct IsTask<Task<T>> : std::true_type { using Value = T; };

} // namespace detail

// The result of a coroutine function. Move-only; see the file comment for how it runs.
template <class T> class [[nodiscard]] Task {
public:
    using Value = T;

    struct promise_type : detail::TaskPromise<T> {
        Task get_return_object() noexcept {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        detail::FinalAwaiter final_suspend() noexcept { return {}; }
    };

    Task() noexcept = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { destroy(); }

    explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

    struct Awaiter {
        std::coroutine_handle<promise_type> handle;

        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
            auto& promise = handle.promise();
            auto* parent = detail::currentPromise();
            if (parent) {
                promise.token = parent->token;
            }
            promise.continuation = awaiting;
            promise.resumeExecutor = &detail::homeExecutor();
            handle.resume(); // runs the task until it first suspends or finishes
            detail::currentPromise() = parent;
            // False: it already finished, go on at once; true: it will continue us.
            return !promise.handOver.exchange(true, std::memory_order_acq_rel);
        }
        T await_resume() { return std::move(handle.promise().result).get(); }
    };

    // Runs the task inline and gives its value (or rethrows its exception).
    Awaiter operator co_await() && noexcept {
        if (!handle_ || handle_.promise().continuation) {
            detail::runtimeInvariantFailed(handle_ ? "a Task was awaited a second time"
                                                   : "an empty Task was awaited");
        }
        return Awaiter{handle_};
    }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
    void destroy() noexcept {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

// A coroutine nobody awaits: it frees itself when it finishes. Used to drive spawned tasks.
struct DetachedTask {
    struct promise_type : PromiseBase {
        DetachedTask get_return_object() noexcept {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        struct FinalAwaiter {
            bool await_ready() const noexcept {
                currentPromise() = nullptr;
                return true;
            }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Runs the task made by `makeTask` to its end and hands the outcome to `finish`. The callable
// lives in this frame, so a lambda's captures stay alive for as long as its coroutine runs,
// and they are released before `finish` tells anyone that the task has ended.
template <class T, class MakeTask, class Finish>
DetachedTask runMadeTask(MakeTask makeTask, Finish finish) {
    Result<T> result;
    std::optional<MakeTask> maker(std::move(makeTask));
    try {
        if constexpr (std::is_void_v<T>) {
            co_await (*maker)();
            result.setValue();
        } else {
            result.setValue(co_await (*maker)());
        }
    } catch (...) {
        result.setException(std::current_exception());
    }
    maker.reset();
    finish(std::move(result));
}

// The hand-over between a suspending coroutine and whoever resumes it (an event or a
// cancellation, possibly on other threads). Exactly one party claims the waiter; it is resumed
// once both its suspension has completed and the claimer has delivered.
class WaitState {
public:
    // The event or the cancellation: true for the one that wins.
    bool tryClaim() noexcept { return (bits_.fetch_or(claimed) & claimed) == 0; }
    // Called by the winner once it has stored the outcome. Resumes the waiter when it has
    // finished suspending; the waiter must not be touched after this call.
    void deliver(std::coroutine_handle<> handle, Executor* executor) {
        if (bits_.fetch_or(delivered) & suspended) {
            resume(handle, executor);
        }
    }
    // The last step of await_suspend: true to stay suspended, false when already delivered.
    bool finishSuspend() noexcept { return (bits_.fetch_or(suspended) & delivered) == 0; }

    // Queues the waiter on the executor it suspended on (homeExecutor), never resuming it on
    // the calling thread, which may be a timer, capture or cancelling thread.
    static void resume(std::coroutine_handle<> handle, Executor* executor) {
        executor->scheduleResume(handle);
    }

private:
    static constexpr unsigned claimed = 1, delivered = 2, suspended = 4;
    std::atomic<unsigned> bits_{0};
};

} // namespace detail

// Moves the awaiting coroutine onto `executor` (no move when it is already there).
inline auto resumeOn(Executor& executor) {
    struct Awaiter {
        Executor& executor;
        bool await_ready() const noexcept { return executor.isCurrent(); }
        void await_suspend(std::coroutine_handle<> handle) const {
            executor.scheduleResume(handle);
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{executor};
}

// Lets other queued jobs of the current executor run first, then continues on it.
inline auto yieldNow() {
    struct Awaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const {
            detail::homeExecutor().scheduleResume(handle);
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{};
}

} // namespace vell
