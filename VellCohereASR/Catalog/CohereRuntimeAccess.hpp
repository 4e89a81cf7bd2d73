#pragma once

// The Cohere engine's and session's door to the process-wide tensor-runtime lease: a value that
// can take a lease (speech priority, large-speech cache policy) and a lease that can be given
// back, so that engines and sessions hold a value instead of the coordinator. Every piece of
// Cohere tensor work runs between an acquire and a release.
//
// Both functions may be called from any thread and any actor.

#include "VellCore/Concurrency/Task.hpp"

#include <functional>

namespace vell {

class MLXRuntimeCoordinator;

struct CohereRuntimeAccess {
    struct Lease {
        // Ends the lease; with true it also empties the tensor library's buffer cache. A lease
        // that is no longer the active one is ignored.
        std::function<void(bool clearCache)> release;
    };
    // Waits for the exclusive lease; never fails.
    std::function<Task<Lease>()> acquire;

    // On MLXRuntimeCoordinator::shared().
    static CohereRuntimeAccess shared();
    // On a coordinator of the caller's, which must outlive every lease taken through it.
    static CohereRuntimeAccess on(MLXRuntimeCoordinator& coordinator);
};

// Holds a lease and gives it back when destroyed, so that no way out keeps the runtime.
class HeldCohereLease {
public:
    HeldCohereLease(CohereRuntimeAccess::Lease lease, bool clearCacheOnRelease)
        : lease_(std::move(lease)), clearCache_(clearCacheOnRelease) {}
    HeldCohereLease(const HeldCohereLease&) = delete;
    HeldCohereLease& operator=(const HeldCohereLease&) = delete;
    ~HeldCohereLease() { release(clearCache_); }
    void release(bool clearCache) {
        if (!released_) {
            released_ = true;
            lease_.release(clearCache);
        }
    }

private:
    CohereRuntimeAccess::Lease lease_;
    bool clearCache_;
    bool released_ = false;
};

} // namespace vell
