#include "VellCore/Dictation/VocabularyInputRecord.hpp"
#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

DictionaryTerm saved(std::string canonical) {
    return DictionaryTerm{UUID::random(), std::move(canonical), Date(1), Date(1)};
}

std::vector<std::string> canonicals(const std::vector<DictionaryTerm>& terms) {
    std::vector<std::string> texts;
    for (const auto& term : terms) {
        texts.push_back(term.canonical);
    }
    return texts;
}

std::vector<std::string> spellings(const std::vector<EphemeralVocabularyTerm>& terms) {
    std::vector<std::string> texts;
    for (const auto& term : terms) {
        texts.push_back(term.canonical);
    }
    return texts;
}

const Date now(800000000);

// Saved Kubernetes and kubernetes; application Safari; screen KUBERNETES, Safari, Grafana.
VocabularyInputSnapshot mixedSnapshot() {
    return VocabularyInputSnapshot(
        DictionarySnapshot{"r1", {saved("Kubernetes"), saved("kubernetes")}},
        {{"Grafana", 3}, {"KUBERNETES", 1}, {"Safari", 2}}, ScreenContextState::ready,
        {{"Safari", 1}});
}

TEST(VocabularyInputSnapshotTests, KeysFoldWidthSpaceAndCase) {
    const struct {
        const char* spelling;
        const char* key;
    } cases[] = {
        {"  Foo\tBar  ", "foo bar"},
        {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", "abc"}, // full-width ABC
        {" \n\t ", ""},
        {"Gr\xC3\xA4"
         "fin",
         "gr\xC3\xA4"
         "fin"},
        {"A\xC2\xA0"
         "B",
         "a b"}, // no-break space becomes a plain space under NFKC
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VocabularyInputSnapshot::key(c.spelling), c.key) << c.spelling;
    }
}

TEST(VocabularyInputSnapshotTests, HoldsSessionTermsStablyByRank) {
    const VocabularyInputSnapshot snapshot(DictionarySnapshot::empty(),
                                           {{"three", 3}, {"first one", 1}, {"second one", 1}},
                                           ScreenContextState::ready, {{"b", 2}, {"a", 1}});
    EXPECT_EQ(spellings(snapshot.screenTerms()),
              (std::vector<std::string>{"first one", "second one", "three"}));
    EXPECT_EQ(spellings(snapshot.applicationTerms()), (std::vector<std::string>{"a", "b"}));
}

TEST(VocabularyInputSnapshotTests, CompositionPrecedenceAndCaps) {
    const auto snapshot = mixedSnapshot();
    const struct {
        std::int64_t screenCap;
        std::int64_t applicationCap;
        std::vector<std::string> terms;
        std::vector<std::string> application;
        std::vector<std::string> screen;
    } cases[] = {
        // Skipped screen terms (repeats of saved and application terms) do not use the cap.
        {1, 20, {"Kubernetes", "kubernetes", "Safari", "Grafana"}, {"Safari"}, {"Grafana"}},
        {0, 0, {"Kubernetes", "kubernetes"}, {}, {}},
        {5, -1, {"Kubernetes", "kubernetes", "Safari", "Grafana"}, {}, {"Safari", "Grafana"}},
    };
    for (const auto& c : cases) {
        const auto sources = snapshot.composedSources(c.screenCap, c.applicationCap, now);
        EXPECT_EQ(canonicals(sources.terms), c.terms) << c.screenCap << "/" << c.applicationCap;
        EXPECT_EQ(sources.application, c.application);
        EXPECT_EQ(sources.screen, c.screen);
    }
    EXPECT_EQ(snapshot.requestedTermCount(), 6);
}

TEST(VocabularyInputSnapshotTests, ComposedSessionTermsAreFreshEachTime) {
    const auto snapshot = mixedSnapshot();
    const auto first = snapshot.composedTerms(1, 20, now);
    const auto second = snapshot.composedTerms(1, 20, now + 5);
    ASSERT_EQ(canonicals(first), canonicals(second));
    EXPECT_EQ(first[0], snapshot.savedDictionary().terms[0]); // saved terms unchanged
    EXPECT_NE(first[2].id, second[2].id);
    EXPECT_EQ(first[3].createdAt, now);
    EXPECT_EQ(first[3].updatedAt, now);
    EXPECT_EQ(second[3].createdAt, now + 5);
}

TEST(VocabularyInputSnapshotTests, WhiteSpaceOnlyTermIsSkippedWithoutUsingTheCap) {
    const VocabularyInputSnapshot snapshot(
        DictionarySnapshot::empty(), {{"   ", 0}, {"Grafana", 1}}, ScreenContextState::ready, {});
    EXPECT_EQ(snapshot.composedSources(1, 0, now).screen, std::vector<std::string>{"Grafana"});
    EXPECT_EQ(snapshot.ephemeralCanonicalKeys(), (std::unordered_set<std::string>{"", "grafana"}));
}

TEST(VocabularyInputSnapshotTests, WeightsMarkTheAdmittedScreenTerms) {
    const auto weighted = mixedSnapshot().composedWeightedTerms(1, 20, 0.5f, now);
    std::vector<float> weights;
    for (const auto& term : weighted) {
        weights.push_back(term.weight);
    }
    EXPECT_EQ(weights, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.5f}));
    const auto noScreen = mixedSnapshot().composedWeightedTerms(0, 20, 0.5f, now);
    for (const auto& term : noScreen) {
        EXPECT_EQ(term.weight, 1.0f);
    }
}

TEST(VocabularyInputSnapshotTests, RecordListsWhatTheCompositionUsed) {
    const auto record = VocabularyInputRecord::of(mixedSnapshot(), 1, 20);
    EXPECT_EQ(record,
              (VocabularyInputRecord{{"Kubernetes", "kubernetes"}, {"Grafana"}, {"Safari"}}));
    const auto onlySaved =
        VocabularyInputSnapshot::savedDictionaryOnly(DictionarySnapshot::empty());
    EXPECT_EQ(onlySaved.screenContextState(), ScreenContextState::disabled);
    EXPECT_TRUE(onlySaved.composedTerms(10, 10, now).empty());
    EXPECT_TRUE(VocabularyInputRecord::of(onlySaved, 10, 10).isEmpty());
}

} // namespace
} // namespace vell
