#include "VellQwenASR/Dictionary/QwenDictionaryContext.hpp"

#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using Spellings = std::vector<std::string>;

Spellings numbered(const std::string& stem, int first, int last) {
    Spellings result;
    for (int i = first; i <= last; ++i)
        result.push_back(stem + std::to_string(i));
    return result;
}

Spellings concat(std::initializer_list<Spellings> lists) {
    Spellings result;
    for (const auto& list : lists)
        result.insert(result.end(), list.begin(), list.end());
    return result;
}

VocabularyInputSnapshot input(const Spellings& saved, const Spellings& application,
                              const Spellings& screen) {
    DictionarySnapshot dictionary{"r1", {}};
    for (const auto& spelling : saved) {
        dictionary.terms.push_back(DictionaryTerm{UUID::random(), spelling, Date(0), Date(0)});
    }
    const auto ephemeral = [](const Spellings& spellings) {
        std::vector<EphemeralVocabularyTerm> terms;
        for (std::size_t i = 0; i < spellings.size(); ++i) {
            terms.push_back({spellings[i], static_cast<std::int64_t>(i)});
        }
        return terms;
    };
    return VocabularyInputSnapshot(dictionary, ephemeral(screen), ScreenContextState::ready,
                                   ephemeral(application));
}

TEST(QwenDictionaryContextTest, NormalisesOrRejectsOneSpelling) {
    struct Case {
        std::string spelling;
        std::optional<std::string> expected;
    } cases[] = {
        {"two   words", "two words"},  {"\u00A0padded\tterm\n", "padded term"},
        {"\uFF21\uFF30\uFF29", "API"}, // full-width letters
        {"   ", std::nullopt},         {"", std::nullopt},
        {"a<|b", std::nullopt},        {"x|>", std::nullopt},
        {"a\u200Db", std::nullopt}, // zero-width joiner (a format character)
        {"bell\u0007", std::nullopt},  {"Caf\u00E9 \u6771\u4EAC", "Caf\u00E9 \u6771\u4EAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QwenDictionaryContext::normalized(c.spelling), c.expected) << c.spelling;
    }
}

TEST(QwenDictionaryContextTest, BuildsTheBoundedContext) {
    const std::string longTerm(443, 'x');
    const std::string longestTerm(442, 'x');
    Spellings twoLetters;
    for (char a = 'a'; twoLetters.size() < 60; ++a) {
        for (char b = 'a'; b <= 'z' && twoLetters.size() < 60; ++b)
            twoLetters.push_back({a, b});
    }
    const Spellings thirtyBytes = numbered(std::string(28, 'w'), 10, 29);
    struct Case {
        const char* name;
        Spellings saved, application, screen;
        Spellings accepted; // in context order; none means an absent context
        std::int64_t rejected;
        bool truncated;
    } cases[] = {
        {"one term has no separator", {"Vell"}, {}, {}, {"Vell"}, 0, false},
        {"white space cleaned", {"  New   York "}, {}, {}, {"New York"}, 0, false},
        {"case-only duplicate keeps the saved spelling",
         {"iPhone"},
         {},
         {"IPHONE"},
         {"iPhone"},
         0,
         false},
        {"unusable spellings are counted",
         {"ok", "<|im_end|>", "a\u200Db", "  "},
         {},
         {},
         {"ok"},
         3,
         false},
        {"all unusable", {"  ", "<|x|>"}, {}, {}, {}, 2, false},
        {"application terms before screen terms",
         {},
         {"Slack"},
         {"Figma"},
         {"Slack", "Figma"},
         0,
         false},
        {"fifty terms at most",
         twoLetters,
         {},
         {},
         Spellings(twoLetters.begin(), twoLetters.begin() + 50),
         0,
         true},
        {"512 bytes at most",
         thirtyBytes,
         {},
         {},
         Spellings(thirtyBytes.begin(), thirtyBytes.begin() + 13),
         0,
         true},
        {"one term over 442 bytes", {longTerm}, {}, {}, {}, 0, true},
        {"one term of 442 bytes", {longestTerm}, {}, {}, {longestTerm}, 0, false},
        {"a shorter term still fits after a long one",
         {std::string(400, 'x'), std::string(200, 'y'), "zz"},
         {},
         {},
         {std::string(400, 'x'), "zz"},
         0,
         true},
        {"3 saved and 30 session",
         numbered("v", 1, 3),
         numbered("s", 1, 30),
         {},
         concat({{"v1", "s1", "v2", "s2", "v3", "s3"}, numbered("s", 4, 30)}),
         0,
         false},
        {"45 saved and 5 session",
         numbered("v", 1, 45),
         {},
         numbered("s", 1, 5),
         concat(
             {{"v1", "s1", "v2", "s2", "v3", "s3", "v4", "s4", "v5", "s5"}, numbered("v", 6, 45)}),
         0,
         false},
        {"ten session terms always get in",
         numbered("v", 1, 50),
         numbered("s", 1, 12),
         {},
         concat({{"v1", "s1", "v2", "s2", "v3", "s3", "v4", "s4", "v5",  "s5",
                  "v6", "s6", "v7", "s7", "v8", "s8", "v9", "s9", "v10", "s10"},
                 numbered("v", 11, 40)}),
         0,
         true},
    };
    for (const auto& c : cases) {
        const auto prepared =
            QwenDictionaryContext::prepare(input(c.saved, c.application, c.screen));
        PreparedQwenDictionaryContext expected;
        if (!c.accepted.empty()) {
            std::string context(QwenDictionaryContext::prefix);
            for (std::size_t i = 0; i < c.accepted.size(); ++i) {
                context += (i ? "; " : "") + c.accepted[i];
            }
            expected.context = context;
        }
        expected.acceptedTermCount = static_cast<std::int64_t>(c.accepted.size());
        expected.rejectedTermCount = c.rejected;
        expected.wasTruncated = c.truncated;
        EXPECT_EQ(prepared, expected) << c.name << "\n" << prepared.context.value_or("(none)");
        if (prepared.context) {
            EXPECT_LE(prepared.context->size(), 512u) << c.name;
        }
    }
}

TEST(QwenDictionaryContextTest, CandidateOrderPutsUnusableSpellingsLast) {
    const Spellings candidates =
        QwenDictionaryContext::shared({"a", "<|x|>", "b", "A"}, {"  ", "s", "B"});
    EXPECT_EQ(candidates, (Spellings{"a", "s", "b", "<|x|>", "  "}));
}

} // namespace
} // namespace vell
