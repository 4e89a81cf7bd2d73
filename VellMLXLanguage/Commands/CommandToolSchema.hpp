#pragma once

// The tool definitions that a routing model's chat template receives: one function tool per
// enabled command, its inputs described as a JSON schema. Stateless; callable from any thread.

#include "VellCore/Commands/CommandDefinition.hpp"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace vell {

struct CommandToolSchema {
    // The enabled commands, stably sorted by tool name, each as
    // {"type": "function", "function": {"name", "description", "parameters"}}.
    static std::vector<nlohmann::json> tools(const std::vector<CommandDefinition>& commands);
    // The enabled commands in the tools' order.
    static std::vector<CommandDefinition> toolOrder(const std::vector<CommandDefinition>& commands);
};

} // namespace vell
