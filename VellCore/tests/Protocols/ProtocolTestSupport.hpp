#pragma once

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <exception>
#include <string>

namespace vell::testing {

// Runs `task` to its end on `executor` (draining it) and gives its value or rethrows.
template <class T> T run(ManualExecutor& executor, Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    return handle.result();
}

// The error a test double throws on demand.
class InjectedError : public Error {
public:
    explicit InjectedError(std::string message) : Error(std::move(message)) {}
};

inline std::exception_ptr injected(std::string message) {
    return std::make_exception_ptr(InjectedError(std::move(message)));
}

} // namespace vell::testing
