#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// What the model's prompt builders and decode loops need of a tokenizer. Implementations are
// read-only once loaded and may be used from any thread.
class TokenizerProtocol {
public:
    virtual ~TokenizerProtocol() = default;

    // Ids to text; never fails (unknown ids are dropped).
    virtual std::string decode(const std::vector<std::int64_t>& tokens) const = 0;
    // Text to ids; never fails (unknown symbols are dropped).
    virtual std::vector<std::int64_t> encode(std::string_view text) const = 0;
};

} // namespace vell
