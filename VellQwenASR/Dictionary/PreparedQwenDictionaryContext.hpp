#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

// The prompt context of one recognition session with the counts its vocabulary plan reports.
struct PreparedQwenDictionaryContext {
    // The text placed in the model's system turn; absent when no term was accepted.
    std::optional<std::string> context;
    // Terms written into the context.
    std::int64_t acceptedTermCount = 0;
    // Terms that failed normalisation.
    std::int64_t rejectedTermCount = 0;
    // At least one valid term was left out by the term or size limit.
    bool wasTruncated = false;

    friend bool operator==(const PreparedQwenDictionaryContext&,
                           const PreparedQwenDictionaryContext&) = default;
};

} // namespace vell
