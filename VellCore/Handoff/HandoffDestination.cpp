#include "VellCore/Handoff/HandoffDestination.hpp"

namespace vell {

std::string_view title(HandoffDestination destination) {
    switch (destination) {
    case HandoffDestination::chatGPT:
        return "ChatGPT";
    case HandoffDestination::claudeChat:
        return "Claude Chat";
    case HandoffDestination::claude:
        return "Claude Code";
    case HandoffDestination::codex:
        return "Codex";
    case HandoffDestination::terminal:
        return "Terminal";
    }
    return "";
}

} // namespace vell
