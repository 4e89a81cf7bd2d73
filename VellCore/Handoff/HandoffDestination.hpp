#pragma once

// The agent applications a hand-off can go to. Encoded as its raw text; a plain value.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <array>
#include <string_view>

namespace vell {

enum class HandoffDestination { chatGPT, claudeChat, claude, codex, terminal };

template <> struct RawValues<HandoffDestination> {
    static constexpr std::pair<HandoffDestination, std::string_view> table[] = {
        {HandoffDestination::chatGPT, "chatGPT"},
        {HandoffDestination::claudeChat, "claudeChat"},
        {HandoffDestination::claude, "claude"},
        {HandoffDestination::codex, "codex"},
        {HandoffDestination::terminal, "terminal"}};
};

// The name shown to the user ("Claude Code" for `claude`).
std::string_view title(HandoffDestination destination);

// Every destination a hand-off may be sent to: all but `terminal`, in declaration order.
inline constexpr std::array<HandoffDestination, 4> supportedHandoffDestinations = {
    HandoffDestination::chatGPT, HandoffDestination::claudeChat, HandoffDestination::claude,
    HandoffDestination::codex};

} // namespace vell
