#pragma once

// The one lease on the tensor runtime. Every model that runs on VellTensor (the Qwen and Cohere
// recognisers, the forced aligner, the local language models) shares one memory pool and one
// buffer cache with a single global limit, so their work is serialised: a user takes a lease
// per operation (one load, one recognition pass, one alignment, one unload) and gives it back
// afterwards. At most one lease is active; waiting requests are served by priority (speech
// before clean-up), then in arrival order. A lease may lower the buffer-cache limit while it is
// held; the limit it found is restored when it ends.
//
// Threading: an actor. `acquire` and `lease` may be awaited from any task; `release` may be
// called from any thread (it queues the release on the coordinator's executor and returns at
// once, which lets a guard's destructor release). All state lives on the executor.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <coroutine>
#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

namespace platform {
class PhysicalMemory;
}
class TensorBufferCache;

class MLXRuntimeCoordinator {
public:
    // Integer raw values; `speech` ranks above `cleanup`.
    enum class Priority : int { cleanup = 0, speech = 1 };
    // The priority of a raw value; only 0 and 1 are priorities.
    static std::optional<Priority> priority(int rawValue);

    // What a lease does to the buffer-cache limit when it begins. Every policy only lowers it.
    enum class CachePolicy {
        inherit,     // leaves the limit alone
        cleanup,     // at most 20 MiB
        largeSpeech, // at most 4 GiB; a quarter of physical memory below 16 GiB
    };

    static constexpr std::int64_t cleanupCacheLimit = 20 * 1024 * 1024;
    static constexpr std::int64_t largeSpeechCacheLimit = std::int64_t{4} << 30;
    static constexpr std::uint64_t largeMachineMemory = std::uint64_t{16} << 30;

    // The proof of ownership handed to the holder.
    struct Lease {
        UUID id;                         // new and random for every lease
        std::int64_t previousCacheLimit; // the limit before this lease's policy was applied

        friend bool operator==(const Lease&, const Lease&) = default;
    };

    // Holds a lease and releases it when destroyed, so that no path (error, cancellation,
    // early return) can keep the runtime. Move-only. Must not outlive its coordinator.
    class [[nodiscard]] LeaseGuard {
    public:
        LeaseGuard(MLXRuntimeCoordinator& coordinator, Lease lease, bool clearCacheOnRelease);
        LeaseGuard(LeaseGuard&& other) noexcept;
        LeaseGuard& operator=(LeaseGuard&& other) noexcept;
        LeaseGuard(const LeaseGuard&) = delete;
        LeaseGuard& operator=(const LeaseGuard&) = delete;
        ~LeaseGuard();

        const Lease& lease() const { return lease_; }
        // Whether the release that the destructor makes empties the buffer cache.
        void setClearCacheOnRelease(bool clear) { clearCacheOnRelease_ = clear; }
        // Releases now; later calls and the destructor do nothing.
        void release(bool clearCache);
        void release() { release(clearCacheOnRelease_); }

    private:
        MLXRuntimeCoordinator* coordinator_;
        Lease lease_;
        bool clearCacheOnRelease_;
    };

    // The process-wide instance on the tensor library's cache and the machine's memory, created
    // on first use.
    static MLXRuntimeCoordinator& shared();

    // An instance of its own, for tests: its serial executor runs on `target`. The cache and the
    // memory figure must outlive it; it must outlive every lease, waiter and queued release
    // (drain its executor before destroying it).
    MLXRuntimeCoordinator(Executor& target, TensorBufferCache& cache,
                          const platform::PhysicalMemory& memory);
    MLXRuntimeCoordinator(const MLXRuntimeCoordinator&) = delete;
    MLXRuntimeCoordinator& operator=(const MLXRuntimeCoordinator&) = delete;

    // Suspends (without holding a thread) until the caller holds the runtime; never fails. There
    // is no time limit and cancellation does not end the wait: a cancelled waiter is still
    // granted its lease in turn and must release it. Prefer `lease`, which cannot leak it.
    Task<Lease> acquire(Priority priority, CachePolicy cachePolicy);

    // `acquire`, with the lease inside a guard whose destructor releases it with
    // `clearCacheOnRelease`.
    Task<LeaseGuard> lease(Priority priority, CachePolicy cachePolicy, bool clearCacheOnRelease);

    // Ends `lease` when it is the active one: empties the cache when asked, restores the limit
    // the lease found and hands the runtime to the chosen waiter. A lease that is not the active
    // one (released already, or stale) is ignored and the limit left untouched.
    void release(const Lease& lease, bool clearCache);

    Executor& executor() { return executor_; }

private:
    struct Waiter {
        std::uint64_t sequence;
        Priority priority;
        CachePolicy policy;
        std::coroutine_handle<> continuation; // resumed exactly once, with `grant` set
        std::optional<Lease>* grant;
    };
    struct WaitForTurn;

    void releaseOnExecutor(const Lease& lease, bool clearCache);
    Lease beginLease(CachePolicy cachePolicy);
    std::int64_t limitUnder(CachePolicy cachePolicy, std::int64_t current) const;

    TensorBufferCache& cache_;
    const platform::PhysicalMemory& memory_;
    std::optional<UUID> activeLeaseID_;
    std::vector<Waiter> waiters_; // arrival order
    std::uint64_t nextSequence_ = 0;
    SerialExecutor executor_;
};

} // namespace vell
