#include "VellCore/Text/LocalizedSearch.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <gtest/gtest.h>
#include <random>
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
        {"marks in another order", "xa\u0301\u0323", "A\u0323\u0301", "en", TextRange{1, 6}},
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
        {"range past ill-formed bytes",
         "\xFF"
         "abc",
         "B", "en", TextRange{2, 3}},
        {"Turkish: I is the capital of dotless i", "DI\u015E", "d\u0131\u015F", "tr",
         TextRange{0, 4}},
        {"Turkish: I is not the capital of i", "DI\u015E", "di\u015F", "tr", std::nullopt},
        {"English: I is the capital of i", "DI\u015E", "di\u015F", "en", TextRange{0, 4}},
        {"Turkish: dotted capital I", "\u0130stanbul", "istanbul", "tr", TextRange{0, 9}},
        {"Turkish: decomposed dotted capital I", "I\u0307stanbul", "istanbul", "tr",
         TextRange{0, 10}},
        {"English: dotted capital I keeps its dot", "\u0130stanbul", "istanbul", "en",
         std::nullopt},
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

namespace vell::text {
namespace {

// The search takes shortcuts for characters whose key is their own bytes. On random mixes of
// letters with case, composed and decomposed accents, Turkish i's, sharp s and final sigma, it
// must find exactly what the plain definition finds: the first range of whole characters whose
// caseless form NFD(fold(NFC(range))) equals that of the query.
TEST(LocalizedSearch, AgreesWithThePlainDefinitionOnRandomMixes) {
    const std::vector<char32_t> pool = {
        U'a',   U'A',   U'e',   U'E',   U'i',   U'I',   0x0131, 0x0130, U's',   U'S',
        0x00DF, 0x1E9E, 0x00E9, 0x00C9, 0x0301, 0x0323, 0x0307, 0x03A3, 0x03C3, 0x03C2,
        0x00C5, 0x212B, 0x030A, 0xFB01, 0x01C5, U' ',   0x0345, 0x03B1, 0x1F80,
    };
    std::mt19937 random(1216);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> textLength(1, 10);
    std::uniform_int_distribution<int> queryLength(1, 3);

    for (const char* id : {"en", "tr"}) {
        const Locale locale(id);
        const auto caseless = [&](std::string_view s) {
            return toNFD(caseFolded(toNFC(s), locale));
        };
        for (int round = 0; round < 1500; ++round) {
            std::string text;
            std::string query;
            for (int n = textLength(random); n > 0; --n) {
                appendUTF8(text, pool[pick(random)]);
            }
            for (int n = queryLength(random); n > 0; --n) {
                appendUTF8(query, pool[pick(random)]);
            }

            std::vector<std::size_t> boundaries = {0};
            for (std::string_view character : graphemes(text)) {
                boundaries.push_back(static_cast<std::size_t>(character.data() - text.data()) +
                                     character.size());
            }
            const std::string wanted = caseless(query);
            std::optional<TextRange> expected;
            for (std::size_t i = 0; i < boundaries.size() && !expected; ++i) {
                for (std::size_t j = i + 1; j < boundaries.size() && !expected; ++j) {
                    const std::string_view range(text.data() + boundaries[i],
                                                 boundaries[j] - boundaries[i]);
                    if (caseless(range) == wanted) {
                        expected = TextRange{boundaries[i], boundaries[j]};
                    }
                }
            }
            ASSERT_EQ(localizedCaseInsensitiveRange(text, query, locale), expected)
                << id << " round " << round;
        }
    }
}

} // namespace
} // namespace vell::text
