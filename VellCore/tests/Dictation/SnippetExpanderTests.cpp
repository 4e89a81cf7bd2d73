#include "VellCore/Dictation/SnippetExpander.hpp"

#include <gtest/gtest.h>
#include <unicode/regex.h>

#include <memory>
#include <random>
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

// The expander must find what one case-insensitive regular expression made of every trigger's
// `alternative`, in priority order, finds: the first alternative that matches at the leftmost
// position wins.
class AlternationOfTriggers {
public:
    explicit AlternationOfTriggers(const SnippetExpander& expander) : expander_(expander) {
        std::string pattern;
        for (const auto& snippet : expander.ordered()) {
            pattern += (pattern.empty() ? "" : "|") + SnippetExpander::alternative(snippet.trigger);
        }
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                                  UREGEX_CASE_INSENSITIVE, parseError, status));
    }

    SnippetExpansion expand(const std::string& text) const {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
        const std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
        icu::UnicodeString result;
        int32_t cursor = 0;
        std::int64_t count = 0;
        while (matcher->find(status) && U_SUCCESS(status)) {
            for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
                if (matcher->start(group, status) >= 0) {
                    result.append(input, cursor, matcher->start(status) - cursor);
                    result.append(icu::UnicodeString::fromUTF8(
                        expander_.ordered()[static_cast<std::size_t>(group - 1)].expansion));
                    cursor = matcher->end(status);
                    ++count;
                    break;
                }
            }
        }
        if (count == 0) {
            return {text, 0};
        }
        result.append(input, cursor, input.length() - cursor);
        std::string out;
        result.toUTF8String(out);
        return {out, count};
    }

private:
    const SnippetExpander& expander_;
    std::unique_ptr<icu::RegexPattern> pattern_;
};

TEST(SnippetExpanderTests, FindsWhatTheAlternationOfTheTriggerPatternsFinds) {
    // Case folding that changes lengths (ß, ﬁ, İ), final sigma, marks after a trigger, unspaced
    // scripts, literal punctuation, and text that is not valid UTF-8.
    const SnippetExpander expander(snippets({
        {"stra\u00DFe", "STREET"},
        {"ok", "okay"},
        {"\u03A3\u03BF\u03C6\u03AF\u03B1", "Sofia"},
        {"na\u00EFve", "naive"},
        {"\u4F60\u597D", "hello"},
        {"my address", "MA"},
        {"address", "A"},
        {"a.m.", "morning"},
        {"sign off", "bye"},
        {"\u0130stanbul", "city"},
        {"\uFB01le", "file"},
        {"e-mail me", "EM"},
        {"1+1", "two"},
    }));
    const AlternationOfTriggers expression(expander);
    const char* const texts[] = {
        "STRASSE und Stra\u00DFe, strasse, STRA\u1E9Ee",
        "\u03C3\u03BF\u03C6\u03AF\u03B1 \u03A3\u039F\u03A6\u038A\u0391 "
        "\u03C3\u03BF\u03C6\u03B9\u0301\u03B1 \u03C2\u03BF\u03C6\u03AF\u03B1",
        "ok\u0301 ok. OK! okok, ok1 _ok_",
        "NA\u00CFVE naive na\u0131ve",
        "\u6211\u4F60\u597D\u4F60\u597D\u5417",
        "my  address, my\u2014address my,address myaddress address",
        "A.M.x a.m. 1+1=2 11+1",
        "sign - - off sign,,off sign off-",
        "istanbul \u0130STANBUL i\u0307stanbul",
        "FILE \uFB01le file fi\uFB01le",
        "E-MAIL ME e - mail - me email me",
        "\xF0\x9F\x98\x80ok\xFF ok \xC3",
    };
    for (const char* text : texts) {
        EXPECT_EQ(expander.expand(text), expression.expand(text)) << text;
    }

    // Dictations made of trigger words and near misses in random order.
    const std::vector<std::string> pieces = {"my", "address", "ok",     "okay", " ",
                                             ", ", " - ",     "sign",   "off",  "a.m.",
                                             "\n", "x",       "STRASSE"};
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 30; ++i) {
            text += pieces[random() % pieces.size()];
        }
        ASSERT_EQ(expander.expand(text), expression.expand(text)) << text;
    }
}

} // namespace
} // namespace vell
