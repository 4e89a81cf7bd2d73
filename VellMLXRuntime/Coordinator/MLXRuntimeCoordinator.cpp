#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellMLXRuntime/Coordinator/TensorBufferCache.hpp"
#include "VellPlatform/Memory/PhysicalMemory.hpp"

#include <utility>

namespace vell {

std::optional<MLXRuntimeCoordinator::Priority> MLXRuntimeCoordinator::priority(int rawValue) {
    switch (rawValue) {
    case 0:
        return Priority::cleanup;
    case 1:
        return Priority::speech;
    default:
        return std::nullopt;
    }
}

MLXRuntimeCoordinator& MLXRuntimeCoordinator::shared() {
    // Never destroyed: leases may still be released while the process exits.
    static TensorLibraryBufferCache* cache = new TensorLibraryBufferCache();
    static platform::LinuxPhysicalMemory* memory = new platform::LinuxPhysicalMemory();
    static MLXRuntimeCoordinator* instance =
        new MLXRuntimeCoordinator(sharedThreadPool(), *cache, *memory);
    return *instance;
}

MLXRuntimeCoordinator::MLXRuntimeCoordinator(Executor& target, TensorBufferCache& cache,
                                             const platform::PhysicalMemory& memory)
    : cache_(cache), memory_(memory), executor_(target) {}

// Parks the caller in the waiting list; `release` fills the grant and resumes it.
struct MLXRuntimeCoordinator::WaitForTurn {
    MLXRuntimeCoordinator& coordinator;
    Priority priority;
    CachePolicy policy;
    std::optional<Lease> grant;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        coordinator.waiters_.push_back(
            Waiter{coordinator.nextSequence_++, priority, policy, handle, &grant});
    }
    Lease await_resume() { return *grant; }
};

Task<MLXRuntimeCoordinator::Lease> MLXRuntimeCoordinator::acquire(Priority priority,
                                                                  CachePolicy cachePolicy) {
    co_await resumeOn(executor_);
    if (!activeLeaseID_) {
        co_return beginLease(cachePolicy);
    }
    WaitForTurn turn{*this, priority, cachePolicy, std::nullopt};
    co_return co_await turn;
}

Task<MLXRuntimeCoordinator::LeaseGuard>
MLXRuntimeCoordinator::lease(Priority priority, CachePolicy cachePolicy, bool clearCacheOnRelease) {
    const Lease granted = co_await acquire(priority, cachePolicy);
    co_return LeaseGuard(*this, granted, clearCacheOnRelease);
}

void MLXRuntimeCoordinator::release(const Lease& lease, bool clearCache) {
    executor_.schedule([this, lease, clearCache] { releaseOnExecutor(lease, clearCache); });
}

void MLXRuntimeCoordinator::releaseOnExecutor(const Lease& lease, bool clearCache) {
    if (!activeLeaseID_ || *activeLeaseID_ != lease.id) {
        return;
    }
    if (clearCache) {
        cache_.clearCache();
    }
    cache_.setCacheLimit(lease.previousCacheLimit);
    activeLeaseID_.reset();
    if (waiters_.empty()) {
        return;
    }
    auto chosen = waiters_.begin();
    for (auto candidate = chosen + 1; candidate != waiters_.end(); ++candidate) {
        const bool higher = candidate->priority > chosen->priority;
        const bool earlier =
            candidate->priority == chosen->priority && candidate->sequence < chosen->sequence;
        if (higher || earlier) {
            chosen = candidate;
        }
    }
    const Waiter next = *chosen;
    waiters_.erase(chosen);
    // The next lease begins here, before anyone else can ask; its holder runs later.
    *next.grant = beginLease(next.policy);
    executor_.scheduleResume(next.continuation);
}

MLXRuntimeCoordinator::Lease MLXRuntimeCoordinator::beginLease(CachePolicy cachePolicy) {
    const std::int64_t current = cache_.cacheLimit();
    const std::int64_t lowered = limitUnder(cachePolicy, current);
    if (lowered != current) {
        cache_.setCacheLimit(lowered);
    }
    Lease lease{UUID::random(), current};
    activeLeaseID_ = lease.id;
    return lease;
}

std::int64_t MLXRuntimeCoordinator::limitUnder(CachePolicy cachePolicy,
                                               std::int64_t current) const {
    switch (cachePolicy) {
    case CachePolicy::inherit:
        return current;
    case CachePolicy::cleanup:
        return current > cleanupCacheLimit ? cleanupCacheLimit : current;
    case CachePolicy::largeSpeech: {
        const std::uint64_t physical = memory_.physicalMemoryBytes();
        if (physical >= largeMachineMemory) {
            return current > largeSpeechCacheLimit ? largeSpeechCacheLimit : current;
        }
        const std::uint64_t quarter = physical / 4;
        if (physical >= 4 && current > 0 && quarter < static_cast<std::uint64_t>(current)) {
            return static_cast<std::int64_t>(quarter);
        }
        return current;
    }
    }
    return current;
}

MLXRuntimeCoordinator::LeaseGuard::LeaseGuard(MLXRuntimeCoordinator& coordinator, Lease lease,
                                              bool clearCacheOnRelease)
    : coordinator_(&coordinator), lease_(lease), clearCacheOnRelease_(clearCacheOnRelease) {}

MLXRuntimeCoordinator::LeaseGuard::LeaseGuard(LeaseGuard&& other) noexcept
    : coordinator_(std::exchange(other.coordinator_, nullptr)), lease_(other.lease_),
      clearCacheOnRelease_(other.clearCacheOnRelease_) {}

MLXRuntimeCoordinator::LeaseGuard&
MLXRuntimeCoordinator::LeaseGuard::operator=(LeaseGuard&& other) noexcept {
    if (this != &other) {
        release();
        coordinator_ = std::exchange(other.coordinator_, nullptr);
        lease_ = other.lease_;
        clearCacheOnRelease_ = other.clearCacheOnRelease_;
    }
    return *this;
}

MLXRuntimeCoordinator::LeaseGuard::~LeaseGuard() {
    release();
}

void MLXRuntimeCoordinator::LeaseGuard::release(bool clearCache) {
    if (auto* coordinator = std::exchange(coordinator_, nullptr)) {
        coordinator->release(lease_, clearCache);
    }
}

} // namespace vell
