#pragma once

// An existing chat inside an agent application that a later hand-off may continue, and the
// rule for which links count as such a chat. Plain values, usable on any thread.

#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Handoff/HandoffDestination.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct HandoffConversation {
    HandoffDestination destination = HandoffDestination::chatGPT;
    // The link that opens the chat.
    URL url;
    // As shown to the user; at most 100 characters when made by `make`.
    std::string title;

    static constexpr std::size_t maximumTitleCharacters = 100;

    // Nothing unless `accepts(url, destination)`; the title cut to its first 100 characters.
    static std::optional<HandoffConversation> make(HandoffDestination destination, URL url,
                                                   std::string_view title);
    // Whether the URL is a chat link of the destination: the app link codex://threads/<UUID>
    // for Codex and ChatGPT, https://chatgpt.com/c/<UUID> for ChatGPT and
    // https://claude.ai/chat/<UUID> for the two Claude destinations; no user, password, port,
    // query or fragment.
    static bool accepts(const URL& url, HandoffDestination destination);

    friend bool operator==(const HandoffConversation& a, const HandoffConversation& b);
};

// "destination", "url" and "title", all required. Decoding checks the types only: a decoded
// conversation is neither checked against the link rule nor cut to 100 characters.
void encode(JSONEncoder& encoder, const HandoffConversation& conversation);
void decode(const JSONDecoder& decoder, HandoffConversation& conversation);

struct HandoffConversationIntent {
    HandoffConversationIntent() = delete;
    // Whether a task's text begins by asking for a new chat ("new chat", "start a new chat",
    // "start a new conversation"; any letter case).
    static bool requestsNewChat(std::string_view text);
};

} // namespace vell
