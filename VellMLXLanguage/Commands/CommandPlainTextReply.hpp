#pragma once

// Whether a routing model's final answer is a short question to the user rather than a tool
// call, whole or damaged. Stateless; callable from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct CommandPlainTextReply {
    // The trimmed reply, or nothing when the answer (reasoning already removed) is empty, over
    // 600 characters, carries call or reasoning markup, opens like JSON or reads as a call.
    static std::optional<std::string> parse(std::string_view answer);
};

} // namespace vell
