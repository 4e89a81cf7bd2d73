#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/errorcode.h>
#include <unicode/utext.h>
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
        {"joined sequence between plain letters",
         "ab" + family + "cd",
         {"a", "b", family, "c", "d"}},
        {"odd number of regional indicators",
         "x" + france + germany +
             "\U0001F1EB"
             "y",
         {"x", france, germany, "\U0001F1EB", "y"}},
        {"prepended mark joins the next character", "\u06001 2", {"\u06001", " ", "2"}},
        {"hangul syllable then leading jamo", "\uD55C\u1100\u1161", {"\uD55C", "\u1100\u1161"}},
        {"line break after accented letter", "\u00E9\r\nx\u0301", {"\u00E9", "\r\n", "x\u0301"}},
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

TEST(Graphemes, PrefixAndSuffixCutOnlyBetweenCharacters) {
    const std::string text = family + "e\u0301" + france + germany + "z";
    struct Case {
        std::size_t count;
        std::string prefix;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {0, "", ""},
        {1, family, "z"},
        {2, family + "e\u0301", germany + "z"},
        {3, family + "e\u0301" + france, france + germany + "z"},
        {4, family + "e\u0301" + france + germany, "e\u0301" + france + germany + "z"},
        {5, text, text},
        {100, text, text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemePrefix(text, c.count), c.prefix) << c.count;
        EXPECT_EQ(graphemeSuffix(text, c.count), c.suffix) << c.count;
    }
    EXPECT_EQ(graphemePrefix("ab\r\ncd", 3), "ab\r\n");
    EXPECT_EQ(graphemeSuffix("ab\r\ncd", 3), "\r\ncd");
}

} // namespace
} // namespace vell::text

namespace vell::text {
namespace {

// Ordinary text takes a shortcut past ICU's rules; random mixes of the scalars that the rules
// treat specially must split exactly as ICU's own iterator splits them.
TEST(Graphemes, ShortcutAgreesWithICUOnRandomMixes) {
    const std::vector<char32_t> pool = {
        U'a',    U' ',    U'\r',   U'\n',  U'\t',  0x00E9, 0x0301, 0x200D,  0x1F468, 0x1F469,
        0x1F1EB, 0x1F1F7, 0x1100,  0x1161, 0x11AB, 0xAC00, 0xD55C, 0x0600,  0x0903,  0x0915,
        0x094D,  0xFE0F,  0x1F3FD, 0x2764, 0x0E33, 0xFFFD, 0x4E00, 0x1F600,
    };
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);

    icu::ErrorCode status;
    std::unique_ptr<icu::BreakIterator> reference(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(status.isSuccess());

    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            appendUTF8(text, pool[pick(random)]);
        }
        std::vector<std::size_t> expected;
        UText utext = UTEXT_INITIALIZER;
        utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), status);
        reference->setText(&utext, status);
        utext_close(&utext);
        reference->first();
        for (int32_t end = reference->next(); end != icu::BreakIterator::DONE;
             end = reference->next()) {
            expected.push_back(static_cast<std::size_t>(end));
        }

        std::vector<std::size_t> actual;
        for (std::string_view character : graphemes(text)) {
            actual.push_back(static_cast<std::size_t>(character.data() - text.data()) +
                             character.size());
        }
        ASSERT_EQ(actual, expected) << "round " << round;
    }
}

} // namespace
} // namespace vell::text
