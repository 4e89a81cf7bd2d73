#include "VellMLXRuntime/Coordinator/TensorBufferCache.hpp"

#include "VellTensor/Core/Allocator.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace vell {

std::int64_t TensorLibraryBufferCache::cacheLimit() const {
    const std::size_t limit = tensor::get_cache_limit();
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(limit, largest));
}

void TensorLibraryBufferCache::setCacheLimit(std::int64_t bytes) {
    tensor::set_cache_limit(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)));
}

void TensorLibraryBufferCache::clearCache() {
    tensor::clear_cache();
}

} // namespace vell
