#include "VellCore/Handoff/HandoffConversation.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <vector>

namespace vell {
namespace {

bool isUUID(std::string_view text) {
    return text.size() == 36 && UUID::parse(text).has_value();
}

std::vector<std::string> pathParts(const URL& url) {
    std::vector<std::string> parts;
    for (std::string& part : url.pathComponents()) {
        if (!part.empty() && part != "/")
            parts.push_back(std::move(part));
    }
    return parts;
}

} // namespace

bool HandoffConversation::accepts(const URL& url, HandoffDestination destination) {
    if (destination == HandoffDestination::terminal)
        return false;
    if (url.user() || url.password() || url.query() || url.fragment() || url.port())
        return false;
    std::vector<std::string> parts = pathParts(url);
    if (url.scheme() == "codex" && url.host() == "threads" &&
        (destination == HandoffDestination::codex || destination == HandoffDestination::chatGPT)) {
        return parts.size() == 1 && isUUID(parts[0]);
    }
    if (url.scheme() != "https" || parts.size() != 2 || destination == HandoffDestination::codex)
        return false;
    bool chatGPT = destination == HandoffDestination::chatGPT;
    std::string_view host = chatGPT ? "chatgpt.com" : "claude.ai";
    std::string_view word = chatGPT ? "c" : "chat";
    return url.host() == host && parts[0] == word && isUUID(parts[1]);
}

std::optional<HandoffConversation> HandoffConversation::make(HandoffDestination destination,
                                                             URL url, std::string_view title) {
    if (!accepts(url, destination))
        return std::nullopt;
    return HandoffConversation{destination, std::move(url),
                               std::string(text::graphemePrefix(title, maximumTitleCharacters))};
}

bool operator==(const HandoffConversation& a, const HandoffConversation& b) {
    return a.destination == b.destination && a.url.absoluteString() == b.url.absoluteString() &&
           equalValues(a.title, b.title);
}

void encode(JSONEncoder& encoder, const HandoffConversation& conversation) {
    encoder.field("destination", conversation.destination);
    encoder.field("url", conversation.url);
    encoder.field("title", conversation.title);
}

void decode(const JSONDecoder& decoder, HandoffConversation& conversation) {
    decoder.field("destination", conversation.destination);
    decoder.field("url", conversation.url);
    decoder.field("title", conversation.title);
}

bool HandoffConversationIntent::requestsNewChat(std::string_view input) {
    std::string text = text::lowercased(text::trimmingWhitespacesAndNewlines(input));
    for (std::string_view phrase : {"new chat", "start a new chat", "start a new conversation"}) {
        if (text == phrase)
            return true;
        if (text.size() > phrase.size() && text.starts_with(phrase) &&
            std::string_view(" :.,").find(text[phrase.size()]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace vell
