#include "VellCore/Commands/CommandMessage.hpp"

#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
constexpr std::pair<CommandMessage::Role, std::string_view> roleNames[] = {
    {CommandMessage::Role::user, "user"},
    {CommandMessage::Role::assistant, "assistant"},
};
} // namespace

std::string_view rawValue(CommandMessage::Role role) {
    return catalog_detail::rawValueIn(roleNames, role);
}
template <>
std::optional<CommandMessage::Role> fromRawValue<CommandMessage::Role>(std::string_view text) {
    return catalog_detail::valueIn(roleNames, text);
}

std::string commandTranscript(const std::vector<CommandMessage>& messages) {
    if (messages.size() == 1) {
        return messages.front().content;
    }
    std::string text;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const CommandMessage& message = messages[i];
        if (i > 0) {
            text.push_back('\n');
        }
        text += rawValue(message.role);
        text += ": ";
        text += message.content;
    }
    return text;
}

} // namespace vell
