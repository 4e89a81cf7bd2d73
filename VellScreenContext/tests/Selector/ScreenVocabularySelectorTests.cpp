#include "VellScreenContext/Selector/ScreenVocabularySelector.hpp"

#include "VellScreenContext/Selector/ScreenTextAnalysis.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vell {
namespace {

namespace Selector = ScreenVocabularySelector;
using Options = Selector::Options;

ScreenTextObservation observation(std::string text, double height = 0.1,
                                  std::optional<std::string> role = "AXStaticText") {
    return ScreenTextObservation{std::move(text), 1.0F, ScreenTextRegion{0, 0, 1, height},
                                 ScreenTextSource::accessibility, std::move(role)};
}

// The terms chosen from the texts, with their scores told apart only by their order.
std::vector<std::string> terms(const std::vector<std::string>& texts,
                               std::optional<std::string> language = "en",
                               const Options& options = Options::shipping()) {
    std::vector<ScreenTextObservation> observations;
    for (const auto& text : texts) {
        observations.push_back(observation(text));
    }
    std::vector<std::string> spellings;
    for (const auto& term :
         Selector::select(observations, options, language, [] { return false; })) {
        spellings.push_back(term.canonical);
    }
    return spellings;
}

bool has(const std::vector<std::string>& list, const std::string& term) {
    return std::find(list.begin(), list.end(), term) != list.end();
}

TEST(ScreenVocabularySelector, ShapeScores) {
    const std::vector<std::pair<std::string, double>> rows = {
        {"ACME", 3.2}, {"iPhone", 1.4}, {"iPhone15", 2.5}, {"AB1", 4.3},
        {"Deploy", 0}, {"deploy", 0},   {"main.py", 1.1},  {"v2", 1.1},
    };
    for (const auto& [word, score] : rows) {
        EXPECT_NEAR(screentext::technicalShapeScore(word), score, 1e-9) << word;
    }
}

TEST(ScreenVocabularySelector, SafetyRejectsAddressesAndNoise) {
    const std::vector<std::pair<std::string, bool>> rows = {
        {"https://vell.example", false},
        {"www.korvane", false},
        {"korvane.com", false},
        {"korvane.de", false},
        {"bücher.xn--p1ai", false},
        {"build.local:8080", false},
        {"notes.md/draft", false},
        {"ana@korvane", true},
        {"ana.korvane@example.com", true},
        {"x@y.z and more", false},
        {"12345a", false},
        {"deadbeefdeadbeef12", false},
        {"one two three four five", false},
        {"one two three four", true},
        {std::string(57, 'a'), false},
        {"tab\x01here", false},
        {"<|endoftext", false},
        {"main.py", true},
        {"package.json", true},
        {"AB", true},
        {"A1", true},
        {"ab", false},
        {"12", false},
        {"日本", true},
        {"A", false},
    };
    for (const auto& [spelling, safe] : rows) {
        EXPECT_EQ(Selector::isSafeCandidate(spelling, Options::shipping()), safe) << spelling;
    }
}

TEST(ScreenVocabularySelector, TextRules) {
    EXPECT_EQ(screentext::withoutSentencePeriod("Inc."), "Inc");
    EXPECT_EQ(screentext::withoutSentencePeriod("U.S."), "U.S.");
    EXPECT_EQ(screentext::withoutSentencePeriod("e.g."), "e.g.");
    EXPECT_EQ(screentext::withoutSentencePeriod("wait.."), "wait..");
    EXPECT_EQ(screentext::normalize("  ﬁle \n\t name  "), "file name");

    const auto words = screentext::wordOccurrences("Deploy it. Then ask ana@korvane.io now");
    ASSERT_GE(words.size(), 5U);
    EXPECT_EQ(words[0], (screentext::WordOccurrence{"ana@korvane.io", false}));
    EXPECT_EQ(words[1], (screentext::WordOccurrence{"Deploy", true}));
    EXPECT_EQ(words[3], (screentext::WordOccurrence{"Then", true}));
    EXPECT_EQ(words[4], (screentext::WordOccurrence{"ask", false}));
}

TEST(ScreenVocabularySelector, ChoosesNamesShapesPhrasesAndAddresses) {
    struct Row {
        std::string name;
        std::vector<std::string> texts;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Row> rows = {
        {"capitalised only at sentence starts is dropped",
         {"Deploy the build. Deploy it again."},
         {},
         {"Deploy", "build"}},
        {"an unexpected capital survives with a penalty",
         {"Deploy the build. Then we Deploy it."},
         {"Deploy"},
         {}},
        {"names and technical words",
         {"Ana Korvane reviewed the VELL-42 ticket with Berlin staff."},
         {"Ana Korvane", "VELL-42", "Berlin"},
         {"ticket", "reviewed"}},
        {"an all-capital heading gives no capital bonus",
         {"QUARTERLY REPORT FOR ACME"},
         {"ACME", "QUARTERLY"},
         {}},
        {"a short name-like label is a phrase",
         {"Korvane Studio Berlin"},
         {"Korvane Studio Berlin"},
         {}},
        {"five words make no phrase",
         {"Korvane Studio Berlin North Office"},
         {},
         {"Korvane Studio Berlin North Office"}},
        {"function words make no phrase",
         {"Studio of Korvane"},
         {"Korvane"},
         {"Studio of Korvane"}},
        {"an address stays whole",
         {"Write to ana.korvane@example.com today."},
         {"ana.korvane@example.com"},
         {"example.com", "ana.korvane", "example"}},
        {"a long address is dropped",
         {"Write to " + std::string(50, 'a') + "@korvane-example.com today."},
         {},
         {std::string(50, 'a') + "@korvane-example.com"}},
        {"web addresses never",
         {"See https://korvane.io/docs and www.vell.app or vell.io"},
         {},
         {"https://korvane.io/docs", "www.vell.app", "vell.io", "korvane.io/docs"}},
        {"file names stay", {"Open main.py and package.json"}, {"main.py", "package.json"}, {}},
        {"trailing periods", {"We met Korvane Inc. in the U.S."}, {"U.S."}, {"Inc."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto chosen = terms(row.texts);
        for (const auto& term : row.present) {
            EXPECT_TRUE(has(chosen, term)) << term;
        }
        for (const auto& term : row.absent) {
            EXPECT_FALSE(has(chosen, term)) << term;
        }
    }
}

TEST(ScreenVocabularySelector, RankingAndLimits) {
    // Equal scores: natural order of the spellings.
    const auto items = terms({"item10", "item2", "item1"});
    ASSERT_GE(items.size(), 3U);
    EXPECT_EQ(items[0], "item1");
    EXPECT_EQ(items[1], "item2");
    EXPECT_EQ(items[2], "item10");

    // One key met as 'Acme' (capital bonus 1.5) and as 'ACME' (shape 3.2): the higher wins.
    const auto acme = terms({"we met Acme today", "ACME"});
    EXPECT_TRUE(has(acme, "ACME"));
    EXPECT_FALSE(has(acme, "Acme"));

    Options three = Options::shipping();
    three.maximumCount = 3;
    EXPECT_EQ(
        terms({"Ana Korvane met Berlin staff at VELL-42 and XY-9 near QA"}, "en", three).size(),
        3U);
    Options none = Options::shipping();
    none.maximumCount = 0;
    EXPECT_TRUE(terms({"Ana Korvane"}, "en", none).empty());
    EXPECT_TRUE(Selector::select({observation("Ana Korvane")}, Options::shipping(), "en", [] {
                    return true;
                }).empty());

    // Chrome roles give nothing.
    EXPECT_TRUE(Selector::select({observation("Ana Korvane", 0.1, "AXButton")}, Options::shipping(),
                                 "en", [] { return false; })
                    .empty());
}

TEST(ScreenVocabularySelector, BoundsTheInput) {
    const auto never = [] { return false; };
    const auto cut =
        Selector::bounded({observation(std::string(4000, 'a') + std::string(16000, 'b'))},
                          Options::shipping(), never);
    ASSERT_EQ(cut.size(), 1U);
    EXPECT_EQ(cut[0].text, std::string(16000, 'b'));

    std::vector<ScreenTextObservation> many;
    for (int i = 0; i < 601; ++i) {
        many.push_back(observation("Text" + std::to_string(i), i == 300 ? 0.01 : 0.1));
    }
    many.push_back(observation("Late", 0.01));
    many.erase(many.end() - 1);
    const auto kept = Selector::bounded(many, Options::shipping(), never);
    ASSERT_EQ(kept.size(), 600U);
    EXPECT_EQ(kept[299].text, "Text299");
    EXPECT_EQ(kept[300].text, "Text301"); // the lowest was left out, order kept
}

TEST(ScreenVocabularySelector, WordListsByLanguage) {
    EXPECT_TRUE(WordCommonness("pt-BR").isOrdinary("obrigado"));
    EXPECT_TRUE(WordCommonness("ja").isOrdinary("deploy"));
    EXPECT_TRUE(WordCommonness(std::nullopt).isOrdinary("Deploy"));
    EXPECT_TRUE(WordCommonness("de").isOrdinary("Haus"));
    EXPECT_FALSE(WordCommonness("en").isOrdinary("Korvane"));
    // Capitalised entries are names in English, not ordinary words.
    EXPECT_FALSE(WordCommonness("en").isOrdinary("Berlin"));
    EXPECT_FALSE(WordCommonness("en", "/nonexistent").hasVocabulary());
}

} // namespace
} // namespace vell
