#pragma once

// Pieces for tests of the models that run under the tensor-runtime lease: a buffer cache that
// keeps its limit and counts how often it was emptied, and a guard that lets the releases queued
// on a coordinator's executor run before the coordinator is destroyed. Header only.

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"
#include "VellMLXRuntime/Coordinator/TensorBufferCache.hpp"

#include <atomic>
#include <cstdint>

namespace vell::testing {

// Any thread.
class CountingBufferCache final : public TensorBufferCache {
public:
    std::int64_t cacheLimit() const override { return limit; }
    void setCacheLimit(std::int64_t bytes) override { limit = bytes; }
    void clearCache() override { ++clears; }

    std::atomic<std::int64_t> limit{1 << 30};
    std::atomic<int> clears{0};
};

// Declare it after the coordinator and before its users, so that it is destroyed after the
// users and before the coordinator: it then waits until the releases they queued have run.
struct RuntimeDrain {
    MLXRuntimeCoordinator& coordinator;
    ~RuntimeDrain() {
        blockingWait([](Executor& executor) -> Task<void> {
            co_await resumeOn(executor);
        }(coordinator.executor()));
    }
};

// Plain threads only: returns once every earlier lease has been released.
inline void waitForIdleRuntime(MLXRuntimeCoordinator& coordinator) {
    const auto lease = blockingWait(coordinator.acquire(
        MLXRuntimeCoordinator::Priority::cleanup, MLXRuntimeCoordinator::CachePolicy::inherit));
    coordinator.release(lease, false);
}

} // namespace vell::testing
