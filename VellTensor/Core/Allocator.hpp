#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vell::tensor {

// Memory behind an array: either a block from the caching allocator or a region owned by
// someone else (a memory-mapped weight file) that the buffer keeps alive.
class Buffer {
public:
    // A fresh block of at least `bytes` bytes, 64-byte aligned, from the cache when one fits.
    static std::shared_ptr<Buffer> allocate(std::size_t bytes);
    // Wraps foreign memory; `owner` stays alive as long as the buffer.
    static std::shared_ptr<Buffer> wrap(void* data, std::size_t bytes,
                                        std::shared_ptr<const void> owner);

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

    // How far a growing sequence stored in this buffer has been filled (see `extend`): a view
    // may write past its end only when it ends exactly at this mark, and moves the mark past
    // what it writes. Returns false, and writes nothing, when another view got there first.
    bool claimExtension(std::int64_t filled, std::int64_t extended) noexcept {
        return filled_.compare_exchange_strong(filled, extended);
    }
    void setFilled(std::int64_t filled) noexcept { filled_.store(filled); }

private:
    // Construction only through allocate and wrap (the tag keeps the public constructor, which
    // make_shared needs, out of other hands).
    struct Private {};

public:
    Buffer(Private, void* data, std::size_t size, std::size_t capacity,
           std::shared_ptr<const void> owner)
        : data_(data), size_(size), capacity_(capacity), owner_(std::move(owner)) {}

private:
    void* data_;
    std::size_t size_;
    std::size_t capacity_; // bytes of the allocator block; 0 for wrapped memory
    std::shared_ptr<const void> owner_;
    std::atomic<std::int64_t> filled_{-1};
};

// The buffer-cache calls. Freed blocks are kept for reuse up to the cache limit, so a decode
// loop that asks for the same sizes step after step stops touching the system allocator.
// All calls are thread-safe.
std::size_t set_cache_limit(std::size_t limit); // returns the previous limit; trims the cache
std::size_t get_cache_limit();
std::size_t get_cache_memory();  // bytes held in the cache, not in use
std::size_t get_active_memory(); // bytes of blocks in use
std::size_t get_peak_memory();   // highest active memory since start or the last reset
void reset_peak_memory();
// Blocks taken from the system allocator since start (cache misses); a steady loop whose
// buffers all come from the cache leaves it unchanged.
std::size_t get_system_allocation_count();
void clear_cache();

} // namespace vell::tensor
