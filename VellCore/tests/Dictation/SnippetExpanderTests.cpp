#include "VellCore/Dictation/SnippetExpander.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

struct Made {
    const char* trigger;
    const char* expansion;
    double createdAt = 700000000;
};

std::vector<Snippet> snippets(const std::vector<Made>& made) {
    std::vector<Snippet> out;
    for (const auto& m : made) {
        out.push_back(Snippet::make(UUID::random(), m.trigger, m.expansion, Date(m.createdAt)));
    }
    return out;
}

TEST(SnippetExpanderTests, EmptyListMatchesNothing) {
    const SnippetExpander expander;
    EXPECT_TRUE(expander.isEmpty());
    EXPECT_FALSE(expander.hasExpression());
    EXPECT_FALSE(expander.hasWholeExpression());
    EXPECT_EQ(expander.expand("btw hello"), (SnippetExpansion{"btw hello", 0}));
    EXPECT_EQ(expander.wholeMatch("btw"), std::nullopt);
    // Triggers without words are ignored.
    EXPECT_TRUE(SnippetExpander(snippets({{"--", "x"}, {" , ", "y"}})).isEmpty());
}

TEST(SnippetExpanderTests, ExpandsTriggersInsideText) {
    const struct {
        const char* name;
        std::vector<Made> made;
        const char* input;
        const char* output;
        std::int64_t count;
    } cases[] = {
        {"case is ignored and not carried over",
         {{"btw", "by the way"}},
         "Btw, see you",
         "by the way, see you",
         1},
        {"every occurrence counts",
         {{"btw", "by the way"}},
         "btw and btw",
         "by the way and by the way",
         2},
        {"more words win at one position",
         {{"address", "A"}, {"my address", "MA"}},
         "this is my address today",
         "this is MA today",
         1},
        {"the single word alone",
         {{"address", "A"}, {"my address", "MA"}},
         "address book",
         "A book",
         1},
        {"the earlier start wins",
         {{"my address", "MA"}, {"address book", "AB"}},
         "my address book",
         "MA book",
         1},
        {"whole words only", {{"email", "E"}}, "emails remail re-email", "emails remail re-E", 1},
        {"words separated by white space, dashes and commas",
         {{"thanks bye", "TB"}},
         "thanks, bye | thanks - bye | Thanks\u2014bye | thanksbye",
         "TB | TB | TB | thanksbye",
         3},
        {"punctuation in a trigger is literal",
         {{"a.m.", "morning"}},
         "A.M. a m axmx",
         "morning a m axmx",
         1},
        {"pattern characters are literal",
         {{"1+1 $5 a\\b", "sum"}},
         "1+1 $5 a\\b and 11 $5 ab",
         "sum and 11 $5 ab",
         1},
        {"the expansion is inserted as written",
         {{"price", "$1 and \\1"}},
         "the price",
         "the $1 and \\1",
         1},
        {"an unspaced trigger matches inside unspaced text",
         {{"\u4F60\u597D", "hello"}},
         "\u6211\u8BF4\u4F60\u597D\u4E16\u754C",
         "\u6211\u8BF4hello\u4E16\u754C",
         1},
        {"a Latin trigger followed by a letter does not match",
         {{"ok", "okay"}},
         "oki ok",
         "oki okay",
         1},
        {"the oldest of equal keys wins",
         {{"sign-off", "later", 800000000}, {"Sign off", "first", 700000000}},
         "SIGN OFF",
         "first",
         1},
        {"no match returns the input", {{"btw", "x"}}, "nothing here", "nothing here", 0},
        {"text after a multi-unit character keeps its offsets",
         {{"btw", "by the way"}},
         "\U0001F600 btw \u00E9",
         "\U0001F600 by the way \u00E9",
         1},
    };
    for (const auto& c : cases) {
        const SnippetExpander expander(snippets(c.made));
        EXPECT_EQ(expander.expand(c.input), (SnippetExpansion{c.output, c.count})) << c.name;
    }
}

TEST(SnippetExpanderTests, WholeUtteranceMatchesOnlyTheWholeTrimmedText) {
    const SnippetExpander expander(
        snippets({{"sign off", "Best,\nAda"}, {"btw", "by the way"}, {"sign-off", "dup"}}));
    ASSERT_EQ(expander.ordered().size(), 2u);
    EXPECT_EQ(expander.ordered().front().trigger, "sign off");
    const struct {
        const char* utterance;
        const char* trigger; // nullptr: no match
    } cases[] = {
        {"Sign off.", "sign off"},  {"   sign-off!", "sign off"},
        {"\u00BFBtw?", "btw"},      {"sign off now", nullptr},
        {"now btw", nullptr},       {"", nullptr},
        {"sign,  off", "sign off"}, {"...", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<Snippet> found = expander.wholeMatch(c.utterance);
        if (c.trigger == nullptr) {
            EXPECT_EQ(found, std::nullopt) << c.utterance;
        } else {
            ASSERT_TRUE(found.has_value()) << c.utterance;
            EXPECT_EQ(found->trigger, c.trigger) << c.utterance;
        }
    }
    EXPECT_EQ(expander.expand("sign off now").text, "Best,\nAda now");
}

TEST(SnippetExpanderTests, PriorityAndPatternsFollowTheTriggers) {
    const SnippetExpander expander(
        snippets({{"ab", "1"}, {"b c", "2"}, {"zz", "3"}, {"a b c", "4"}, {"aa", "5"}}));
    std::vector<std::string> order;
    for (const auto& snippet : expander.ordered()) {
        order.push_back(snippet.trigger);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a b c", "b c", "aa", "ab", "zz"}));
    EXPECT_EQ(SnippetExpander::alternative("Sign-off, please"),
              "(?<!(?-i:[\\p{L}\\p{N}\\p{M}]))"
              "(Sign(?-i:[\\s\\p{Pd},])+off(?-i:[\\s\\p{Pd},])+please)"
              "(?!(?-i:[\\p{L}\\p{N}\\p{M}]))");
    EXPECT_EQ(SnippetExpander::alternative("\u4F60\u597D ok"),
              "(\u4F60\u597D(?-i:[\\s\\p{Pd},])+ok)(?!(?-i:[\\p{L}\\p{N}\\p{M}]))");
}

} // namespace
} // namespace vell
