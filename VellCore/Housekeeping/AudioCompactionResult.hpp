#pragma once

// The file that compacting one recording produced.

#include "VellCore/Foundation/URL.hpp"

#include <cstdint>

namespace vell {

struct AudioCompactionResult {
    URL fileURL;
    // Length in seconds.
    double duration = 0;
    // Size in bytes.
    std::int64_t byteSize = 0;

    friend bool operator==(const AudioCompactionResult&, const AudioCompactionResult&) = default;
};

} // namespace vell
