#include "VellLocalASR/Parakeet/ParakeetVocabulary.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

WeightedVocabularyTerm weighted(std::string canonical, float weight) {
    DictionaryTerm term;
    term.canonical = std::move(canonical);
    return {term, weight};
}

TEST(ParakeetVocabulary, WeightsOfTheTwoRoads) {
    struct Case {
        std::vector<WeightedVocabularyTerm> terms;
        std::map<std::string, float> scales;
        std::optional<std::vector<float>> phraseWeights;
    };
    const std::vector<Case> cases = {
        {{weighted("Vell", 1), weighted("Kafka", 1)}, {}, std::nullopt},
        {{weighted("Vell", 1), weighted("Grafana", 0.5F)},
         {{"Grafana", 0.5F}},
         std::vector<float>{1, 0.5F}},
        // The smallest weight of a repeated text wins; weights above 1 have no scale.
        {{weighted("Grafana", 0.7F), weighted("Grafana", 0.4F), weighted("Loud", 1.5F)},
         {{"Grafana", 0.4F}},
         std::vector<float>{0.7F, 0.4F, 1.5F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParakeetVocabulary::auxiliaryBoostScales(c.terms), c.scales);
        const auto phrases = ParakeetVocabulary::turboBiasPhrases(c.terms);
        EXPECT_EQ(phrases.weights, c.phraseWeights);
        ASSERT_EQ(phrases.phrases.size(), c.terms.size());
        EXPECT_EQ(phrases.phrases.front(), c.terms.front().term.canonical);
    }
}

TEST(ParakeetVocabulary, StrengthScalesBothRoads) {
    for (auto [strength, bias, alpha] : std::vector<std::tuple<int, float, float>>{
             {0, 0, 0}, {50, 3.0F, 1.0F}, {100, 6.0F, 2.0F}}) {
        EXPECT_FLOAT_EQ(ParakeetVocabulary::contextBiasWeight(DictionaryStrength(strength)), bias);
        EXPECT_FLOAT_EQ(
            ParakeetVocabulary::phraseBoostingSettings(DictionaryStrength(strength)).alpha, alpha);
    }
}

TEST(ParakeetVocabulary, SortIsStableAndNumeric) {
    const auto sorted = ParakeetVocabulary::sortedForPreparation(
        {weighted("item10", 1), weighted("item9", 1), weighted("same", 1), weighted("same", 0.5F)});
    std::vector<std::pair<std::string, float>> seen;
    for (const auto& t : sorted) {
        seen.emplace_back(t.term.canonical, t.weight);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, float>>{
                        {"item9", 1}, {"item10", 1}, {"same", 1}, {"same", 0.5F}}));
}

TEST(InsertionOrderCache, EvictsFromTheFrontBeforeInserting) {
    InsertionOrderCache<int> cache(2);
    const auto key = [](std::string revision) {
        return VocabularyCacheKey{std::move(revision), {}, {}, DictionaryStrength(50)};
    };
    cache.insert(key("a"), 1);
    cache.insert(key("b"), 2);
    ASSERT_NE(cache.find(key("a")), nullptr); // a hit does not move its key
    cache.insert(key("c"), 3);
    EXPECT_EQ(cache.find(key("a")), nullptr);
    EXPECT_EQ(*cache.find(key("b")), 2);
    // Storing a key again replaces its entry; the order then lists it twice.
    cache.insert(key("c"), 4);
    EXPECT_EQ(cache.size(), 1U);
    EXPECT_EQ(*cache.find(key("c")), 4);
    cache.insert(key("d"), 5);
    cache.insert(key("e"), 6); // evicts "c" (listed first), leaving the stale second listing
    EXPECT_EQ(cache.find(key("c")), nullptr);
    EXPECT_EQ(*cache.find(key("d")), 5);
    EXPECT_EQ(*cache.find(key("e")), 6);
}

} // namespace
} // namespace vell
