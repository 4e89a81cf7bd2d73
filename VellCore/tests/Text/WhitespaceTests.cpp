#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vell::text {
namespace {

TEST(CharacterProperties, WhiteSpaceSets) {
    struct Case {
        char32_t scalar;
        bool whiteSpace;
        bool whitespaceOrNewline;
    };
    const std::vector<Case> cases = {
        {U' ', true, true},     {U'\t', true, true},    {U'\n', true, true},
        {U'\r', true, true},    {0x0B, true, true},     {0x0C, true, true},
        {0x85, true, true},     {0xA0, true, true},     {0x1680, true, true},
        {0x2007, true, true},   {0x2028, true, true},   {0x2029, true, true},
        {0x202F, true, true},   {0x3000, true, true},   {0x200B, false, false},
        {0xFEFF, false, false}, {0x180E, false, false}, {0x1C, false, false},
        {U'a', false, false},   {0x00, false, false},   {0xFFFD, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scalar));
        EXPECT_EQ(isWhiteSpace(c.scalar), c.whiteSpace);
        EXPECT_EQ(isWhitespaceOrNewline(c.scalar), c.whitespaceOrNewline);
    }
}

TEST(CharacterProperties, LettersNumbersAndDashes) {
    struct Case {
        char32_t scalar;
        bool alphanumeric;
        bool alphabetic;
        bool numeric;
        bool dash;
    };
    const std::vector<Case> cases = {
        {U'a', true, true, false, false},     {U'7', true, false, true, false},
        {0x0301, true, false, false, false}, // combining acute: a mark
        {0x00BD, true, false, true, false},  // one half
        {0x2167, true, true, true, false},   // roman numeral eight: a letter number
        {0x4E00, true, true, false, false},   {U'-', false, false, false, true},
        {0x2014, false, false, false, true},  // em dash
        {0x2212, false, false, false, false}, // minus sign is a math symbol
        {U'_', false, false, false, false},   {U'\'', false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scalar));
        EXPECT_EQ(isAlphanumeric(c.scalar), c.alphanumeric);
        EXPECT_EQ(isAlphabetic(c.scalar), c.alphabetic);
        EXPECT_EQ(isNumeric(c.scalar), c.numeric);
        EXPECT_EQ(isDashPunctuation(c.scalar), c.dash);
    }
}

TEST(Whitespace, TrimsBothEnds) {
    struct Case {
        const char* name;
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"only white space", " \t\r\n\u00A0\u3000", ""},
        {"mixed ends", " \t\u00A0Sign  off\u2028\u0085\n", "Sign  off"},
        {"zero width space is kept", "\u200Bx\u200B", "\u200Bx\u200B"},
        {"accent after trailing space stays", "x \u0301", "x \u0301"},
        {"ill-formed bytes are not white space", " \xFFx\xE2\x80 ", "\xFFx\xE2\x80"},
        {"multi-byte white space after text", "\u5168\u2029", "\u5168"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimmingWhiteSpace(c.text), c.trimmed);
        EXPECT_EQ(trimmingWhitespacesAndNewlines(c.text), c.trimmed);
    }
}

TEST(Whitespace, SplitsWordsAtWhiteSpaceCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"only separators", " \r\n\u00A0", {}},
        {"punctuation stays in words", "Hello, world!", {"Hello,", "world!"}},
        {"a lone dash is a word", "  a \u00A0 - b\r\n", {"a", "-", "b"}},
        {"line separator", "a\u2028b", {"a", "b"}},
        {"zero width space joins", "a\u200Bb", {"a\u200Bb"}},
        {"space carrying a mark separates", "a \u0301b", {"a", "b"}},
        {"accented word", "caf\u00E9 cafe\u0301", {"caf\u00E9", "cafe\u0301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string_view> words = splitWords(c.text);
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), c.words);
    }
}

} // namespace
} // namespace vell::text
