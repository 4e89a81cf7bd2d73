#pragma once

// Turns generated ids into text as they arrive, never cutting a character: byte-level tokens
// can end in the middle of a UTF-8 sequence, and that part is held back until the token that
// completes it arrives.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vell {

class StreamingDetokenizer {
public:
    // `decode`: the tokenizer's bytes for a run of ids (undecoded UTF-8, possibly incomplete).
    explicit StreamingDetokenizer(
        std::function<std::string(const std::vector<std::int32_t>&)> decode);

    // Adds one id; returns the text that became complete (possibly empty).
    std::string append(std::int32_t id);
    // The rest at the end of generation; an incomplete sequence becomes U+FFFD.
    std::string finish();

private:
    std::function<std::string(const std::vector<std::int32_t>&)> decode_;
    std::vector<std::int32_t> ids_;
    std::size_t emitted_ = 0; // bytes of decode(ids_) handed out
};

} // namespace vell
