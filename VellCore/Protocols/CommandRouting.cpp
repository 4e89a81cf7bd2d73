#include "VellCore/Protocols/CommandRouting.hpp"

namespace vell {

Task<CommandRoute> CommandRouting::route(std::string transcript,
                                         std::vector<CommandDefinition> commands) {
    std::vector<CommandMessage> messages(1);
    messages[0].role = CommandMessage::Role::user;
    messages[0].content = std::move(transcript);
    messages[0].reviewContext = std::nullopt;
    co_return co_await route(std::move(messages), std::move(commands));
}

} // namespace vell
