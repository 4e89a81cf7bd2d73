#pragma once

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace vell {

// A value that arrives once. The first resolution (value or error) wins; later ones are ignored
// and report false. Copies share the same slot. Resolve from any thread; await from any task.
template <class T = void> class OneShot {
public:
    OneShot() : state_(std::make_shared<State>()) {}

    template <class U = T>
    requires(!std::is_void_v<T>) bool resolve(U&& value) const {
        return settle([&](detail::Result<T>& result) { result.setValue(std::forward<U>(value)); });
    }
    bool resolve() const requires std::is_void_v<T> {
        return settle([](detail::Result<T>& result) { result.setValue(); });
    }
    bool fail(std::exception_ptr error) const {
        return settle([&](detail::Result<T>& result) { result.setException(std::move(error)); });
    }

    bool isResolved() const {
        std::lock_guard lock(state_->mutex);
        return state_->result.isSet();
    }

    // `co_await oneShot.value()`: the value (a copy for each awaiter) or the error rethrown.
    // Throws CancellationError when the awaiting task is cancelled first; the slot stays open.
    auto value() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            CancellationToken token;
            Waiter waiter;
            CancellationRegistration registration;

            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<> handle) {
                if (token.isCancelled()) {
                    waiter.cancelled = true;
                    return false;
                }
                waiter.handle = handle;
                waiter.executor = &detail::homeExecutor();
                {
                    std::lock_guard lock(state->mutex);
                    if (state->result.isSet()) {
                        return false;
                    }
                    state->waiters.push_back(&waiter);
                }
                registration = token.onCancel([this] {
                    if (!waiter.wait.tryClaim()) {
                        return; // resolved first: the resolver resumes the waiter
                    }
                    {
                        std::lock_guard lock(state->mutex);
                        std::erase(state->waiters, &waiter);
                    }
                    waiter.cancelled = true;
                    waiter.wait.deliver(waiter.handle, waiter.executor);
                });
                return waiter.wait.finishSuspend();
            }
            T await_resume() {
                registration.reset();
                if (waiter.cancelled) {
                    throw CancellationError();
                }
                return state->result.get(); // set before any waiter is released, then constant
            }
        };
        return Awaiter{state_, currentCancellationToken(), {}, {}};
    }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        Executor* executor = nullptr;
        bool cancelled = false;
        detail::WaitState wait;
    };
    struct State {
        std::mutex mutex;
        detail::Result<T> result;
        std::vector<Waiter*> waiters;
    };

    template <class Set> bool settle(Set&& set) const {
        std::vector<Waiter*> ready;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->result.isSet()) {
                return false;
            }
            set(state_->result);
            for (Waiter* waiter : state_->waiters) {
                if (waiter->wait.tryClaim()) {
                    ready.push_back(waiter);
                }
            }
            state_->waiters.clear();
        }
        for (Waiter* waiter : ready) {
            waiter->wait.deliver(waiter->handle, waiter->executor);
        }
        return true;
    }

    std::shared_ptr<State> state_;
};

} // namespace vell
