#include "VellCore/Handoff/HandoffConversation.hpp"
#include "VellCore/Handoff/HandoffError.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using D = HandoffDestination;
const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

TEST(HandoffDestination, NamesAndSupport) {
    EXPECT_EQ(allCases<D>().size(), 5u);
    EXPECT_EQ(title(D::claude), "Claude Code");
    EXPECT_EQ(title(D::claudeChat), "Claude Chat");
    EXPECT_EQ(fromRawValue<D>("terminal"), D::terminal);
    EXPECT_EQ(fromRawValue<D>("Terminal"), std::nullopt);
    for (D destination : supportedHandoffDestinations)
        EXPECT_NE(destination, D::terminal);
    EXPECT_EQ(HandoffError("Add a task or a capture before sending.").what(),
              std::string("Add a task or a capture before sending."));
}

TEST(HandoffConversation, LinkRule) {
    struct Case {
        std::string url;
        D destination;
        bool accepted;
    } cases[] = {
        {"https://chatgpt.com/c/" + id + "/", D::chatGPT, true},
        {"https://chatgpt.com/c/" + id + "?x=1", D::chatGPT, false},
        {"https://chatgpt.com/c/" + id + "#f", D::chatGPT, false},
        {"https://chatgpt.com:443/c/" + id, D::chatGPT, false},
        {"https://me@chatgpt.com/c/" + id, D::chatGPT, false},
        {"https://ChatGPT.com/c/" + id, D::chatGPT, false},
        {"http://chatgpt.com/c/" + id, D::chatGPT, false},
        {"https://claude.ai/chat/" + id, D::claude, true},
        {"https://claude.ai/chat/" + id, D::claudeChat, true},
        {"https://claude.ai/chat/" + id, D::chatGPT, false},
        {"https://claude.ai/chat/" + id, D::codex, false},
        {"https://claude.ai/chat/" + id, D::terminal, false},
        {"codex://threads/" + id, D::codex, true},
        {"codex://threads/" + id, D::chatGPT, true},
        {"codex://threads/" + id, D::claude, false},
        {"codex://threads/" + id + "/more", D::codex, false},
        {"codex://threads/not-a-uuid", D::codex, false},
    };
    for (const Case& c : cases) {
        auto url = URL::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(HandoffConversation::accepts(*url, c.destination), c.accepted)
            << c.url << " " << rawValue(c.destination);
    }
    auto made = HandoffConversation::make(D::codex, *URL::parse("codex://threads/" + id),
                                          std::string(150, 't'));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, std::string(100, 't'));
    EXPECT_FALSE(HandoffConversation::make(D::terminal, *URL::parse("codex://threads/" + id), "x"));
}

TEST(HandoffConversationIntent, NewChatPhrases) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"  NEW CHAT \n", true},
                 {"New chat: fix it", true},
                 {"start a new conversation.", true},
                 {"new chats", false},
                 {"please start a new chat", false},
                 {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(HandoffConversationIntent::requestsNewChat(c.text), c.expected) << c.text;
}

} // namespace
} // namespace vell
