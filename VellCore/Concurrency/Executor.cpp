#include "VellCore/Concurrency/Executor.hpp"

#include "VellCore/Concurrency/RuntimeCheck.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <stdexcept>
#include <string>

namespace vell {
namespace {
thread_local Executor* tlsExecutor = nullptr;
thread_local detail::PromiseBase* tlsPromise = nullptr;
} // namespace

bool Executor::isCurrent() const noexcept {
    return tlsExecutor == this;
}

Executor* currentExecutor() noexcept {
    return tlsExecutor;
}

namespace detail {

PromiseBase*& currentPromise() noexcept {
    return tlsPromise;
}

Executor& homeExecutor() noexcept {
    if (tlsExecutor != nullptr) {
        return *tlsExecutor;
    }
    if (tlsPromise != nullptr && tlsPromise->executor != nullptr) {
        return *tlsPromise->executor;
    }
    return sharedThreadPool();
}

void enterCoroutine(PromiseBase* promise) noexcept {
    if (tlsExecutor == nullptr) {
        runtimeInvariantFailed("a coroutine was resumed on a thread that is no executor's; "
                               "whoever wakes it must queue it on its executor");
    }
    tlsPromise = promise;
    promise->executor = tlsExecutor;
}

ExecutorScope::ExecutorScope(Executor* executor) noexcept
    : previousExecutor_(tlsExecutor), previousPromise_(tlsPromise) {
    tlsExecutor = executor;
    tlsPromise = nullptr;
}

ExecutorScope::~ExecutorScope() {
    tlsExecutor = previousExecutor_;
    tlsPromise = previousPromise_;
}

void requireNonExecutorThread(const char* what) {
    if (tlsExecutor != nullptr) {
        throw std::logic_error(std::string(what) +
                               " must not be called on an executor thread: it would block it");
    }
}

} // namespace detail
} // namespace vell
