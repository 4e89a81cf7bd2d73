#include "VellCore/Concurrency/TaskScope.hpp"

#include "VellCore/Concurrency/RuntimeCheck.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <string>

namespace vell {

struct TaskScope::State {
    CancellationToken token = CancellationToken::create();
    mutable std::mutex mutex;
    std::size_t running = 0;
    bool closed = false;
    std::vector<std::pair<std::coroutine_handle<>, Executor*>> waiters; // shutdowns waiting

    void leave() {
        std::vector<std::pair<std::coroutine_handle<>, Executor*>> ready;
        {
            std::lock_guard lock(mutex);
            if (--running == 0) {
                ready.swap(waiters);
            }
        }
        for (auto& [handle, executor] : ready) {
            detail::WaitState::resume(handle, executor);
        }
    }
};

// Held by a task's maker for as long as the task runs.
struct TaskScope::Member {
    explicit Member(std::shared_ptr<State> s) : state(std::move(s)) {}
    ~Member() { state->leave(); }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    std::shared_ptr<State> state;
};

TaskScope::TaskScope() : state_(std::make_shared<State>()) {}

TaskScope::~TaskScope() {
    const std::size_t running = runningCount();
    if (running > 0) {
        detail::runtimeInvariantFailed("a TaskScope was destroyed with " + std::to_string(running) +
                                       " task(s) running; its owner must await shutdown() first");
    }
}

std::shared_ptr<TaskScope::Member> TaskScope::enter() {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
        throw CancellationError();
    }
    ++state_->running;
    return std::make_shared<Member>(state_);
}

Task<void> TaskScope::shutdown() {
    struct AllEnded {
        State& state;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) {
            std::lock_guard lock(state.mutex);
            if (state.running == 0) {
                return false;
            }
            state.waiters.emplace_back(handle, &detail::homeExecutor());
            return true;
        }
        void await_resume() const noexcept {}
    };
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->closed = true;
    }
    state->token.cancel();
    AllEnded allEnded{*state};
    co_await allEnded;
}

const CancellationToken& TaskScope::token() const {
    return state_->token;
}

std::size_t TaskScope::runningCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

} // namespace vell
