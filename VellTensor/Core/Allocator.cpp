#include "VellTensor/Core/Allocator.hpp"

#include <bit>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vell::tensor {

namespace {

constexpr std::size_t kAlignment = 64;

std::size_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return std::size_t(1) << 32;
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

// Blocks are sized in steps so that nearby requests share cached blocks. From 64 KiB on the
// steps grow with the size (eight per doubling, at most an eighth wasted): a decode loop's
// key/value caches grow by one position per step, and with fixed steps every few positions
// would take all of them fresh from the system, page faults included, instead of reusing the
// blocks the step before last gave back.
std::size_t blockSize(std::size_t bytes) {
    if (bytes == 0) {
        return kAlignment;
    }
    const std::size_t step = bytes < 16384   ? kAlignment
                             : bytes < 65536 ? 4096
                                             : std::bit_floor(bytes) / 8;
    return (bytes + step - 1) / step * step;
}

class CachingAllocator {
public:
    // Returns the block and its real capacity, which may exceed the request.
    std::pair<void*, std::size_t> take(std::size_t capacity) {
        {
            std::lock_guard lock(mutex_);
            auto it = bySize_.lower_bound(capacity);
            // A cached block may be up to a quarter larger than asked for.
            if (it != bySize_.end() && it->first <= capacity + capacity / 4) {
                const AgeList::iterator age = it->second;
                void* p = age->pointer;
                const std::size_t found = it->first;
                cacheBytes_ -= found;
                // The bookkeeping nodes are kept for the next block given back.
                spareAges_.splice(spareAges_.end(), byAge_, age);
                spareSizes_.push_back(bySize_.extract(it));
                noteActive(found);
                return {p, found};
            }
        }
        void* p = std::aligned_alloc(kAlignment, capacity);
        std::lock_guard lock(mutex_);
        ++systemAllocations_;
        if (!p) {
            trimTo(0);
            p = std::aligned_alloc(kAlignment, capacity);
            if (!p) {
                throw std::bad_alloc();
            }
        }
        noteActive(capacity);
        return {p, capacity};
    }

    void give(void* p, std::size_t capacity) {
        std::lock_guard lock(mutex_);
        active_ -= capacity;
        if (capacity > limit_) {
            std::free(p);
            return;
        }
        trimTo(limit_ - capacity);
        // A decode step takes and gives back hundreds of blocks: reusing the nodes of blocks
        // taken since keeps the cache's own bookkeeping from calling malloc for each of them.
        AgeList::iterator age;
        if (spareAges_.empty()) {
            age = byAge_.insert(byAge_.end(), Block{p, capacity, {}});
        } else {
            age = spareAges_.begin();
            byAge_.splice(byAge_.end(), spareAges_, age);
            *age = Block{p, capacity, {}};
        }
        if (spareSizes_.empty()) {
            age->bySize = bySize_.emplace(capacity, age);
        } else {
            SizeMap::node_type node = std::move(spareSizes_.back());
            spareSizes_.pop_back();
            node.key() = capacity;
            node.mapped() = age;
            age->bySize = bySize_.insert(std::move(node));
        }
        cacheBytes_ += capacity;
    }

    std::size_t setLimit(std::size_t limit) {
        std::lock_guard lock(mutex_);
        const std::size_t previous = limit_;
        limit_ = limit;
        trimTo(limit_);
        return previous;
    }

    std::size_t limit() {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    std::size_t cache() {
        std::lock_guard lock(mutex_);
        return cacheBytes_;
    }
    std::size_t active() {
        std::lock_guard lock(mutex_);
        return active_;
    }
    std::size_t peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    std::size_t systemAllocations() {
        std::lock_guard lock(mutex_);
        return systemAllocations_;
    }
    void resetPeak() {
        std::lock_guard lock(mutex_);
        peak_ = active_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        trimTo(0);
    }

private:
    struct Block;
    using AgeList = std::list<Block>;
    using SizeMap = std::multimap<std::size_t, AgeList::iterator>;
    struct Block {
        void* pointer;
        std::size_t capacity;
        SizeMap::iterator bySize;
    };

    void noteActive(std::size_t capacity) {
        active_ += capacity;
        if (active_ > peak_) {
            peak_ = active_;
        }
    }

    // Frees the oldest cached blocks until the cache holds at most `bytes`.
    void trimTo(std::size_t bytes) {
        while (cacheBytes_ > bytes && !byAge_.empty()) {
            Block& oldest = byAge_.front();
            std::free(oldest.pointer);
            cacheBytes_ -= oldest.capacity;
            bySize_.erase(oldest.bySize);
            byAge_.pop_front();
        }
    }

    std::mutex mutex_;
    AgeList byAge_; // cached blocks, oldest first
    SizeMap bySize_;
    AgeList spareAges_; // nodes of blocks taken from the cache, for reuse
    std::vector<SizeMap::node_type> spareSizes_;
    std::size_t limit_ = physicalMemory();
    std::size_t cacheBytes_ = 0;
    std::size_t active_ = 0;
    std::size_t peak_ = 0;
    std::size_t systemAllocations_ = 0;
};

CachingAllocator& allocator() {
    static CachingAllocator* instance = new CachingAllocator(); // lives as long as any buffer
    return *instance;
}

} // namespace

std::shared_ptr<Buffer> Buffer::allocate(std::size_t bytes) {
    auto [p, capacity] = allocator().take(blockSize(bytes));
    // One allocation for the buffer and its count.
    return std::make_shared<Buffer>(Private{}, p, bytes, capacity, nullptr);
}

std::shared_ptr<Buffer> Buffer::wrap(void* data, std::size_t bytes,
                                     std::shared_ptr<const void> owner) {
    return std::make_shared<Buffer>(Private{}, data, bytes, 0, std::move(owner));
}

Buffer::~Buffer() {
    if (capacity_ > 0) {
        allocator().give(data_, capacity_);
    }
}

std::size_t set_cache_limit(std::size_t limit) {
    return allocator().setLimit(limit);
}
std::size_t get_cache_limit() {
    return allocator().limit();
}
std::size_t get_cache_memory() {
    return allocator().cache();
}
std::size_t get_active_memory() {
    return allocator().active();
}
std::size_t get_peak_memory() {
    return allocator().peak();
}
void reset_peak_memory() {
    allocator().resetPeak();
}
std::size_t get_system_allocation_count() {
    return allocator().systemAllocations();
}
void clear_cache() {
    allocator().clear();
}

} // namespace vell::tensor
