#pragma once

// Reads the MiniCPM routing models' answers: optional reasoning closed by "</think>", then a
// short question or one or more calls in a small XML dialect:
//   <function name="open_mail"><param name="folder">Inbox</param></function>
// The XML reader resolves character and predefined entities and never loads external ones.
// Stateless; callable from any thread.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandRoute.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct MiniCPMCommandAdapter {
    static const std::string systemPrompt;
    static constexpr std::string_view version = "minicpm5-commands-v9";

    // The tool list of CommandToolSchema.
    static std::vector<nlohmann::json> tools(const std::vector<CommandDefinition>& commands);

    // `completed`: generation ended by itself. `commands`: the caller's full list, disabled
    // ones included. Throws CommandError (and passes on the errors of argument resolution and
    // CommandRoute::proposals).
    static CommandRoute parse(std::string_view raw, bool completed, const std::string& transcript,
                              const std::vector<CommandDefinition>& commands);
};

} // namespace vell
