#pragma once

#include <cstdint>

namespace vell {

// What one maintenance pass removed.
struct StorageCleanupResult {
    std::int64_t reclaimedBytes = 0;
    // Dictations whose audio expired and was removed.
    std::int64_t expiredDictationCount = 0;
    std::int64_t removedTemporaryItemCount = 0;

    friend bool operator==(const StorageCleanupResult&, const StorageCleanupResult&) = default;
};

} // namespace vell
