#pragma once

#include "VellCore/Concurrency/TaskHandle.hpp"

#include <coroutine>
#include <cstddef>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace vell {

// The unstructured tasks an actor starts on its own behalf (a watcher, a retry loop, a warm-up),
// tied to the actor's life. The actor's `shutdown()` awaits `tasks_.shutdown()`: every task is
// cancelled and has ended when it returns, so none touches the actor after its owner lets it go.
// Members may be called from any thread.
class TaskScope {
public:
    TaskScope();
    // Ends the process when a task started here is still running (see RuntimeCheck.hpp).
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    // Starts the coroutine `function()` on `executor` as `vell::spawn` does, with a token that
    // `shutdown` cancels. Throws CancellationError once the scope is shutting down.
    template <class Function>
    requires detail::IsTask<std::invoke_result_t<Function&>>::value auto spawn(Executor& executor,
                                                                               Function function) {
        using T = typename detail::IsTask<std::invoke_result_t<Function&>>::Value;
        auto member = enter();
        // `member` goes with `function`, before the task's handle reports the end, so a
        // shutdown never returns while a task is still finishing.
        auto run = [member = std::move(member), function = std::move(function)]() mutable {
            return function();
        };
        return spawnWith<T>(executor, std::move(run), token());
    }

    // Cancels every task started here, refuses new ones, and waits until all have ended. Not
    // cancellable: the owner must know that nothing is left. Safe to await more than once.
    Task<void> shutdown();

    // Tasks started here that have not ended yet.
    std::size_t runningCount() const;

private:
    struct State;
    struct Member;
    std::shared_ptr<Member> enter();
    const CancellationToken& token() const;

    std::shared_ptr<State> state_;
};

} // namespace vell
