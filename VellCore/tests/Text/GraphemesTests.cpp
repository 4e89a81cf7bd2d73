#include "VellCore/Text/Graphemes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vell::text {
namespace {

const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
const std::string france = "\U0001F1EB\U0001F1F7";
const std::string germany = "\U0001F1E9\U0001F1EA";

TEST(Graphemes, SplitsIntoUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> characters;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"ascii", "ab", {"a", "b"}},
        {"carriage return line feed is one", "a\r\nb\n\r", {"a", "\r\n", "b", "\n", "\r"}},
        {"combining accent", "e\u0301x", {"e\u0301", "x"}},
        {"stacked marks", "a\u0323\u0302\u0301", {"a\u0323\u0302\u0301"}},
        {"hangul jamo", "\u1112\u1161\u11AB\uD55C", {"\u1112\u1161\u11AB", "\uD55C"}},
        {"zwj family", family + "!", {family, "!"}},
        {"two flags", france + germany, {france, germany}},
        {"skin tone", "\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},
        {"devanagari vowel sign", "\u0928\u093F", {"\u0928\u093F"}},
        {"ill-formed bytes stand alone", "a\xFF\xFE", {"a", "\xFF", "\xFE"}},
        {"truncated mark after letter", "e\u0301\xCC", {"e\u0301", "\xCC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string_view> views = graphemes(c.text);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.characters);
        EXPECT_EQ(graphemeCount(c.text), c.characters.size());
    }
}

TEST(Graphemes, PrefixCutsOnlyBetweenCharacters) {
    const std::string text = family + "e\u0301" + france + "z";
    struct Case {
        std::size_t count;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {0, ""},
        {1, family},
        {2, family + "e\u0301"},
        {3, family + "e\u0301" + france},
        {4, text},
        {100, text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemePrefix(text, c.count), c.prefix) << c.count;
    }
    EXPECT_EQ(graphemePrefix("ab\r\ncd", 3), "ab\r\n");
}

} // namespace
} // namespace vell::text
