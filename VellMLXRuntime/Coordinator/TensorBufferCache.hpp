#pragma once

#include <cstdint>

namespace vell {

// The tensor runtime's buffer cache as the lease sees it: one global limit and a way to empty
// the cache. Kept behind an interface so that tests can watch the order of calls. Any thread.
class TensorBufferCache {
public:
    virtual ~TensorBufferCache() = default;

    // The current limit in bytes.
    virtual std::int64_t cacheLimit() const = 0;
    // Sets the limit (negative counts as 0); the cache is trimmed to it.
    virtual void setCacheLimit(std::int64_t bytes) = 0;
    // Frees every cached buffer.
    virtual void clearCache() = 0;
};

// The buffer cache of VellTensor, shared by every model in the process.
class TensorLibraryBufferCache final : public TensorBufferCache {
public:
    std::int64_t cacheLimit() const override;
    void setCacheLimit(std::int64_t bytes) override;
    void clearCache() override;
};

} // namespace vell
