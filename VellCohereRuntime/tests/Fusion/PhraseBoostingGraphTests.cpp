#include "VellCohereRuntime/Fusion/PhraseBoostingGraph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vell {
namespace {

// Phrases [1, 2, 3] (weight 1) and [2, 4] (weight 2). States: 1 = {1}, 2 = {1,2}, 3 = {1,2,3}
// (terminal), 4 = {2}, 5 = {2,4} (terminal). Scores 1, 2, 3, 2, 4; failure of state 2 is 4.
PhraseBoostingGraph sampleGraph() {
    return PhraseBoostingGraph({{{1, 2, 3}, std::nullopt, 1.0f}, {{2, 4}, std::nullopt, 2.0f}},
                               PhraseBoostingSettings{}, {});
}

TEST(PhraseBoostingGraph, ScoresFailureLinksAndTerminals) {
    const auto graph = sampleGraph();
    ASSERT_EQ(graph.stateCount(), 6);
    const float scores[] = {0, 1, 2, 3, 2, 4};
    const std::int64_t failures[] = {0, 0, 4, 0, 0, 0};
    const bool terminal[] = {false, false, false, true, false, true};
    for (std::int64_t s = 0; s < 6; ++s) {
        EXPECT_EQ(graph.nodeScore(s), scores[s]) << s;
        EXPECT_EQ(graph.failureState(s), failures[s]) << s;
        EXPECT_EQ(graph.isTerminal(s), terminal[s]) << s;
    }
}

TEST(PhraseBoostingGraph, TransitionsTakeBackUnfinishedMatchesOnly) {
    const auto graph = sampleGraph();
    struct Row {
        std::int64_t state, token, next;
        float score;
    };
    const Row rows[] = {
        {0, 1, 1, 1},  // a phrase starts
        {0, 2, 4, 2},  // the heavier phrase starts
        {0, 9, 0, 0},  // no phrase: the unknown-token score
        {1, 2, 2, 1},  // continues
        {2, 4, 5, 2},  // falls over to {2} without loss, then completes {2, 4}
        {2, 9, 0, -2}, // the unfinished {1, 2} is taken back in full
        {1, 3, 0, -1}, // {1} taken back
        {3, 2, 4, 2},  // a finished phrase keeps its boost
        {99, 1, 1, 1}, // out of range starts at the root
        {-5, 2, 4, 2},
    };
    for (const auto& row : rows) {
        const auto [next, score] = graph.transition(row.state, row.token);
        EXPECT_EQ(next, row.next) << row.state << "→" << row.token;
        EXPECT_FLOAT_EQ(score, row.score) << row.state << "→" << row.token;
    }
}

TEST(PhraseBoostingGraph, CandidatesFollowTheFailureChain) {
    const auto graph = sampleGraph();
    EXPECT_EQ(graph.candidateTokens(0), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(graph.candidateTokens(2), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(graph.candidateTokens(5), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(graph.candidateTokens(42), (std::vector<std::int64_t>{1, 2}));
}

TEST(PhraseBoostingGraph, DepthScalingAndVariantWeights) {
    PhraseBoostingSettings settings;
    settings.depthScaling = 2; // steps 1, 3, 5: d² − (d − 1)²
    const PhraseBoostingGraph deep({{{1, 2, 3}, std::nullopt, 1.0f}}, settings, {});
    EXPECT_FLOAT_EQ(deep.nodeScore(3), 9.0f);

    TokenVariantVocabulary::Representation variants{{7}, {{8, 9}}};
    const PhraseBoostingGraph withVariant({{{7}, variants, 1.0f}}, PhraseBoostingSettings{}, {});
    // The two-token variant is one token longer: weight exp(−1 / 10).
    const auto [afterFirst, first] = withVariant.transition(0, 8);
    const auto [afterSecond, second] = withVariant.transition(afterFirst, 9);
    EXPECT_FLOAT_EQ(first, std::exp(-0.1f));
    EXPECT_FLOAT_EQ(second, std::exp(-0.1f));
    EXPECT_TRUE(withVariant.isTerminal(afterSecond));
}

TEST(PhraseBoostingGraph, RefusesInvalidInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Kind = PhraseBoostingGraphError::Kind;
    PhraseBoostingSettings badTemperature;
    badTemperature.variantTemperature = 0;
    const TokenVariantVocabulary::Representation foreign{{5}, {}};
    const std::tuple<const char*, std::vector<PhraseInput>, PhraseBoostingSettings, Kind> rows[] = {
        {"no phrase", {}, {}, Kind::invalidConfiguration},
        {"empty phrase", {{{}, std::nullopt, 1}}, {}, Kind::invalidConfiguration},
        {"negative id", {{{1, -2}, std::nullopt, 1}}, {}, Kind::invalidConfiguration},
        {"zero weight", {{{1}, std::nullopt, 0}}, {}, Kind::invalidConfiguration},
        {"NaN weight", {{{1}, std::nullopt, nan}}, {}, Kind::invalidConfiguration},
        {"infinite weight", {{{1}, std::nullopt, inf}}, {}, Kind::invalidConfiguration},
        {"bad settings", {{{1}, std::nullopt, 1}}, badTemperature, Kind::invalidConfiguration},
        {"foreign representation", {{{1}, foreign, 1}}, {}, Kind::invalidRepresentation},
        {"score overflow", {{{1, 2}, std::nullopt, 3e38f}}, {}, Kind::invalidConfiguration},
    };
    for (const auto& [name, phrases, settings, kind] : rows) {
        try {
            PhraseBoostingGraph graph(phrases, settings, {});
            ADD_FAILURE() << name;
        } catch (const PhraseBoostingGraphError& error) {
            EXPECT_EQ(error.kind(), kind) << name;
        }
    }
    int polls = 0;
    EXPECT_THROW(PhraseBoostingGraph({{{1}, std::nullopt, 1}, {{2}, std::nullopt, 1}}, {},
                                     [&] { return ++polls == 2; }),
                 CancellationError);
}

TEST(TokenVariantVocabulary, OtherSplittingsFewestTokensFirst) {
    const TokenVariantVocabulary vocabulary({{0, "\xE2\x96\x81"
                                                 "a"},
                                             {1, "b"},
                                             {2, "\xE2\x96\x81"
                                                 "ab"},
                                             {3, "\xE2\x96\x81"},
                                             {4, "a"},
                                             {5, "<0x41>"}});
    const auto representation = vocabulary.representation({2});
    ASSERT_TRUE(representation);
    EXPECT_EQ(representation->alternatives,
              (std::vector<std::vector<std::int64_t>>{{0, 1}, {3, 4, 1}}));
    EXPECT_FALSE(vocabulary.representation({2, 77}));
    EXPECT_TRUE(vocabulary.representation({5})->alternatives.empty());
}

} // namespace
} // namespace vell
