#pragma once

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/EngineReadiness.hpp"

#include <cstdint>
#include <exception>
#include <optional>

namespace vell {

// The end of an engine's model load, which a release (or a repair) may overtake while it runs.
// `generation` is the load's own number, `currentGeneration` the engine's, which an overtaking
// call advances. The current load clears `preparationTask`; its failure marks the engine failed
// unless it is the cancellation the overtaking call caused, whose own preparation reports. An
// overtaken load ends cancelled and leaves readiness to whoever overtook it. Runs on the engine's
// executor, which owns the references.
template <class T>
Task<T> settleModelLoad(TaskHandle<T> handle, std::uint64_t generation,
                        const std::uint64_t& currentGeneration,
                        std::optional<TaskHandle<T>>& preparationTask, EngineReadiness& readiness) {
    T loaded{};
    std::exception_ptr failure;
    try {
        loaded = co_await handle.value();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool current = generation == currentGeneration;
    if (current) {
        preparationTask.reset();
    }
    if (failure) {
        if (current && !isCancellation(failure)) {
            readiness = EngineReadiness::failed(errorMessage(failure));
        }
        std::rethrow_exception(failure);
    }
    if (!current) {
        throw CancellationError();
    }
    co_return loaded;
}

} // namespace vell
