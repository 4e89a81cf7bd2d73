#pragma once

// Reads the Liquid routing model's answer: reasoning closed by "</think>", then a short
// question or a bracketed list of calls between the model's tool-call markers, such as
// <|tool_call_start|>[open_mail(folder="Inbox", count=3)]<|tool_call_end|>.
// Stateless; callable from any thread.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandRoute.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct LiquidCommandAdapter {
    static const std::string systemPrompt;

    // `completed`: generation ended by itself rather than at its token limit. `commands`: the
    // caller's full list, disabled ones included. Throws CommandError (and passes on the
    // errors of argument resolution and CommandRoute::proposals).
    static CommandRoute parse(std::string_view raw, bool completed, const std::string& transcript,
                              const std::vector<CommandDefinition>& commands);
};

} // namespace vell
