#include "VellCore/Text/LocalizedSearch.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vell::text {
namespace {

TEST(LocalizedSearch, FindsCaseInsensitivelyOnWholeCharacters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    struct Case {
        const char* name;
        std::string text;
        std::string query;
        const char* locale;
        std::optional<TextRange> range;
    };
    const std::vector<Case> cases = {
        {"ascii, other case", "Hello World", "WORLD", "en", TextRange{6, 11}},
        {"ascii, no match", "Hello World", "word", "en", std::nullopt},
        {"empty query", "Hello", "", "en", std::nullopt},
        {"empty text", "", "x", "en", std::nullopt},
        {"query longer than text", "ab", "abc", "en", std::nullopt},
        {"accent, other case", "Un caf\u00E9", "CAF\u00C9", "fr", TextRange{3, 8}},
        {"plain e does not find accented e", "caf\u00E9", "cafe", "fr", std::nullopt},
        {"decomposed text, composed query", "cafe\u0301!", "CAF\u00C9", "fr", TextRange{0, 6}},
        {"composed text, decomposed query", "caf\u00E9", "cafe\u0301", "fr", TextRange{0, 5}},
        {"e inside e+accent is not a match", "e\u0301 e", "e", "en", TextRange{4, 5}},
        {"sharp s matches ss", "Stra\u00DFe", "STRASSE", "de", TextRange{0, 7}},
        {"ss matches sharp s", "Strasse", "stra\u00DFe", "de", TextRange{0, 7}},
        {"half of sharp s is no match", "\u00DF", "s", "de", std::nullopt},
        {"widths matter", "\uFF21\uFF22\uFF23", "abc", "ja", std::nullopt},
        {"fullwidth in other case", "x\uFF21\uFF22", "\uFF41\uFF42", "ja", TextRange{1, 7}},
        {"not inside a carriage return line feed", "\r\n x\r", "\r", "en", TextRange{4, 5}},
        {"a whole carriage return line feed", "a\r\nb", "\r\nB", "en", TextRange{1, 4}},
        {"not part of an emoji sequence", "a" + family, "\U0001F468", "en", std::nullopt},
        {"a whole emoji sequence", "a" + family, family, "en", TextRange{1, 1 + family.size()}},
        {"range past ill-formed bytes", "\xFF" "abc", "B", "en", TextRange{2, 3}},
        {"Turkish: I is the capital of dotless i", "DI\u015E", "d\u0131\u015F", "tr", TextRange{0, 4}},
        {"Turkish: I is not the capital of i", "DI\u015E", "di\u015F", "tr", std::nullopt},
        {"English: I is the capital of i", "DI\u015E", "di\u015F", "en", TextRange{0, 4}},
        {"Turkish: dotted capital I", "\u0130stanbul", "istanbul", "tr", TextRange{0, 9}},
        {"Turkish: decomposed dotted capital I", "I\u0307stanbul", "istanbul", "tr", TextRange{0, 10}},
        {"English: dotted capital I keeps its dot", "\u0130stanbul", "istanbul", "en", std::nullopt},
        {"Turkish: ascii text", "TITLE", "title", "tr", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localizedCaseInsensitiveRange(c.text, c.query, Locale(c.locale)), c.range);
        EXPECT_EQ(localizedCaseInsensitiveContains(c.text, c.query, Locale(c.locale)),
                  c.range.has_value());
    }
}

} // namespace
} // namespace vell::text
