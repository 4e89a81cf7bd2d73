#pragma once

// One turn of a command-routing conversation (oldest first in a list). In memory only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct CommandMessage {
    enum class Role { user, assistant };

    Role role = Role::user;
    std::string content;
    // On an assistant turn that showed a review not executed yet: a description of that
    // review, put before the user's next reply.
    std::optional<std::string> reviewContext;

    friend bool operator==(const CommandMessage&, const CommandMessage&) = default;
};

// "user", "assistant".
std::string_view rawValue(CommandMessage::Role role);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<CommandMessage::Role> fromRawValue<CommandMessage::Role>(std::string_view text);

// The text of a conversation: "" for none, the content alone for one message, else one
// "role: content" line per message joined by line feeds. Review contexts are left out.
std::string commandTranscript(const std::vector<CommandMessage>& messages);

} // namespace vell
