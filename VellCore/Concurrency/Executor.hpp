#pragma once

#include <coroutine>
#include <functional>

namespace vell {

// Something that runs jobs. `schedule` may be called from any thread; the job runs later on the
// executor's own thread(s), never inline inside `schedule`. An executor must outlive every job
// and every coroutine scheduled on it.
class Executor {
public:
    using Job = std::function<void()>;

    virtual ~Executor() = default;

    // Any thread. Queues `job`; it runs on this executor's thread(s).
    virtual void schedule(Job job) = 0;

    // Any thread. Queues the resumption of a suspended coroutine.
    void scheduleResume(std::coroutine_handle<> handle) {
        schedule([handle] { handle.resume(); });
    }

    // True when the calling thread is running a job of this executor right now.
    bool isCurrent() const noexcept;
};

// The executor whose job the calling thread is running, or nullptr on a plain thread.
Executor* currentExecutor() noexcept;

namespace detail {

struct PromiseBase;

// The coroutine whose code the calling thread is running, or nullptr. Set by the runtime when a
// coroutine resumes; read by the cancellation functions.
PromiseBase*& currentPromise() noexcept;

// Where the running coroutine continues after it suspends: the executor running it, else the
// one it last ran on, else the shared pool. Never null: whoever wakes the coroutine (a timer,
// the capture thread, a cancelling thread) queues it there rather than running it itself.
Executor& homeExecutor() noexcept;

// Called by the runtime each time the coroutine of `promise` resumes: marks it as the thread's
// current coroutine and remembers its executor. A coroutine only ever runs on an executor's
// thread; anything else ends the process (see RuntimeCheck.hpp).
void enterCoroutine(PromiseBase* promise) noexcept;

// Marks the calling thread as running a job of `executor` for its lifetime. Every executor wraps
// each job in one, so that the current executor and coroutine are known and restored after.
class ExecutorScope {
public:
    explicit ExecutorScope(Executor* executor) noexcept;
    ~ExecutorScope();
    ExecutorScope(const ExecutorScope&) = delete;
    ExecutorScope& operator=(const ExecutorScope&) = delete;

private:
    Executor* previousExecutor_;
    PromiseBase* previousPromise_;
};

// Throws std::logic_error when called from an executor thread, where blocking could deadlock.
void requireNonExecutorThread(const char* what);

} // namespace detail
} // namespace vell
