#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/Snippet.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using C = SnippetError::Case;
const text::Locale english("en_US");

Snippet snippet(std::string trigger, std::string expansion) {
    return Snippet::make(*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), std::move(trigger),
                         std::move(expansion), Date(700000000));
}

std::optional<C> validationError(const Snippet& s) {
    try {
        s.validated(english);
        return std::nullopt;
    } catch (const SnippetError& error) {
        return error.errorCase();
    }
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(SnippetTests, ValidationTrimsAndChecksInOrder) {
    const auto valid = snippet("  Sign off \n", "\n\nBest,\nAda\n").validated(english);
    EXPECT_EQ(valid.trigger, "Sign off");
    EXPECT_EQ(valid.expansion, "Best,\nAda");

    const struct {
        const char* name;
        Snippet input;
        std::optional<C> error;
    } cases[] = {
        {"two hyphens", snippet("--", "x"), C::emptyTrigger},
        {"three full stops", snippet("...", "x"), C::emptyTrigger},
        {"80 characters", snippet(repeated("e\xCC\x81", 80), "x"), std::nullopt},
        {"81 characters", snippet(repeated("a", 81), "x"), C::triggerTooLong},
        {"90 punctuation characters", snippet(repeated("!", 90), "x"), C::emptyTrigger},
        {"blank expansion", snippet("hi", " \n \n"), C::emptyExpansion},
        {"10000 characters", snippet("hi", repeated("a", 10000)), std::nullopt},
        {"10001 characters", snippet("hi", repeated("a", 10001)), C::expansionTooLong},
        {"too long and empty", snippet(repeated("a", 81), ""), C::triggerTooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validationError(c.input), c.error) << c.name;
    }
}

TEST(SnippetTests, ErrorTextsFormatOnlyTheTextLimitByLocale) {
    const struct {
        C errorCase;
        const char* locale;
        const char* text;
    } cases[] = {
        {C::triggerTooLong, "de_DE", "Use 80 characters or fewer for the phrase."},
        {C::expansionTooLong, "en_US", "Use 10,000 characters or fewer for the text."},
        {C::expansionTooLong, "de_DE", "Use 10.000 characters or fewer for the text."},
        {C::duplicateTrigger, "en_US", "Another snippet already uses this phrase."},
        {C::emptyTrigger, "en_US", "Enter a phrase to say."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(SnippetError(c.errorCase, text::Locale(c.locale)).what(), c.text);
    }
}

TEST(SnippetTests, WordsAndMatchKeys) {
    EXPECT_EQ(Snippet::words("o'clock a.m. 1+1 e-mail"),
              (std::vector<std::string_view>{"o'clock", "a.m.", "1+1", "e", "mail"}));
    const struct {
        const char* phrase;
        const char* key;
    } cases[] = {
        {"Sign off", "sign off"},
        {"sign-off", "sign off"},
        {"SIGN, OFF", "sign off"},
        {"sign   off", "sign off"},
        {"Thanks \xE2\x80\x94 bye", "thanks bye"},
        {"thanks,bye", "thanks bye"},
        {"THANKS BYE", "thanks bye"},
        {"-- \xE2\x80\x93", ""},
        {"Caf\xC3\xA9", "caf\xC3\xA9"},
        {"STRASSE", "strasse"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Snippet::matchKey(c.phrase), c.key) << c.phrase;
    }
    EXPECT_NE(Snippet::matchKey("Caf\xC3\xA9"), Snippet::matchKey("cafe"));
}

TEST(SnippetTests, FormAndDefaults) {
    const Snippet s = snippet("sign off", "Best,\nAda");
    EXPECT_EQ(s.updatedAt, s.createdAt);
    EXPECT_EQ(testing::roundTrip(s), s);
    EXPECT_TRUE(testing::failsToDecode<Snippet>(testing::without(testing::tree(s), "updatedAt"),
                                                DecodingError::Kind::keyNotFound));
}

} // namespace
} // namespace vell
