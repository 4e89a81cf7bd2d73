#include "VellCore/Concurrency/Executor.hpp"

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
