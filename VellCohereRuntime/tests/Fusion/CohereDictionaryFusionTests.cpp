#include "VellCohereRuntime/Fusion/CohereDictionaryFusion.hpp"
#include "VellCohereRuntime/SentencePiece/SentencePieceEncoder.hpp"
#include "VellCohereRuntime/testing/TrainedTokenizer.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vell {
namespace {

namespace ts = vell::tensor;

std::shared_ptr<const PhraseBoostingGraph> sampleGraph() {
    return std::make_shared<PhraseBoostingGraph>(
        std::vector<PhraseInput>{{{1, 2, 3}, std::nullopt, 1.0f}, {{2, 4}, std::nullopt, 2.0f}},
        PhraseBoostingSettings{}, std::function<bool()>{});
}

std::shared_ptr<const CoherePreparedDictionary>
sampleDictionary(float alpha = 1.0f, std::int64_t vocabulary = 8, std::int64_t eos = 7) {
    return std::make_shared<CoherePreparedDictionary>(
        sampleGraph(), std::vector<std::string>{"x", "y"}, 0, vocabulary, eos, alpha);
}

TEST(CoherePreparedDictionary, ScoreRowsFollowTheGraph) {
    const auto dictionary = sampleDictionary(0.5f);
    const std::pair<std::int64_t, std::vector<float>> rows[] = {
        // root: candidates 1 and 2, the end token gets the best continuation
        {0, {0, 1, 2, 0, 0, 0, 0, 2}},
        // {1, 2}: unfinished, so every other token takes back 2
        {2, {-2, -1, 0, 1, 2, -2, -2, 2}},
        // {1, 2, 3} finished: nothing taken back, one more for the end token
        {3, {0, 1, 2, 0, 0, 0, 0, 3}},
    };
    for (const auto& [state, unscaled] : rows) {
        std::vector<float> expected;
        for (const float v : unscaled) {
            expected.push_back(v * 0.5f);
        }
        EXPECT_EQ(dictionary->scoreRow(state), expected) << state;
    }
    for (const std::int64_t state : {-1, 6}) {
        EXPECT_THROW(dictionary->scoreRow(state), PhraseBoostingGraphError) << state;
    }
    // A candidate that is the end token, or lies outside the vocabulary.
    EXPECT_THROW(sampleDictionary(1, 8, 2)->scoreRow(0), PhraseBoostingGraphError);
    EXPECT_THROW(sampleDictionary(1, 4, 0)->scoreRow(2), PhraseBoostingGraphError);
}

TEST(CoherePreparedDictionary, AlphaVocabularyAndEndTokenAreChecked) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::tuple<float, std::int64_t, std::int64_t, bool> rows[] = {
        {2.0f, 8, 7, true},   {0.01f, 8, 0, true}, {0.0f, 8, 7, false},
        {-1.0f, 8, 7, false}, {2.5f, 8, 7, false}, {nan, 8, 7, false},
        {1.0f, 0, 0, false},  {1.0f, 8, 8, false}, {1.0f, 8, -1, false},
    };
    for (const auto& [alpha, vocabulary, eos, accepted] : rows) {
        if (accepted) {
            EXPECT_NO_THROW(sampleDictionary(alpha, vocabulary, eos));
        } else {
            EXPECT_THROW(sampleDictionary(alpha, vocabulary, eos), PhraseBoostingGraphError)
                << alpha << " " << vocabulary << " " << eos;
        }
    }
}

ts::array logits(std::vector<float> values) {
    const auto n = static_cast<std::int64_t>(values.size());
    return ts::array(values, {n});
}

TEST(CohereDictionaryFusion, BoostsSteerTheGreedyChoiceAndMoveTheState) {
    CohereDictionaryFusion plain(nullptr);
    EXPECT_EQ(plain.select(logits({0, 3, 3, 1, 0, 0, 0, 0})), 1); // first of the ties
    EXPECT_FALSE(plain.used());

    CohereDictionaryFusion fusion(sampleDictionary());
    // Token 5 leads the raw logits, but the boost of starting phrase {2, 4} wins.
    EXPECT_EQ(fusion.select(logits({0, 0, 0.5f, 0, 0, 2.2f, 0, 0})), 2);
    EXPECT_EQ(fusion.state(), 4);
    EXPECT_EQ(fusion.select(logits({0, 0, 0, 0, 0, 1.5f, 0, 0})), 4); // +2 completes it
    EXPECT_EQ(fusion.state(), 5);
    // After a completed term the end token gets best + 1.
    EXPECT_EQ(fusion.select(logits({0, 0, 0, 0, 0, 0, 0, -0.5f})), 7);
    EXPECT_EQ(fusion.state(), 5); // the end token leaves the state
    EXPECT_TRUE(fusion.used());
    EXPECT_FALSE(fusion.failure());
    EXPECT_GE(fusion.duration(), 0.0);
}

TEST(CohereDictionaryFusion, FaultsFallBackToGreedyForTheRestOfTheWindow) {
    CohereDictionaryFusion wrongSize(sampleDictionary());
    EXPECT_EQ(wrongSize.select(logits({0, 0, 0, 0, 0, 1, 0, 0, 0})), 5);
    EXPECT_EQ(wrongSize.failure(), std::string(CohereDictionaryFusion::failureMessage));
    EXPECT_FALSE(wrongSize.used());

    // Vocabulary of 4: state 2's candidate 4 is outside it, so reaching state 2 breaks fusion.
    CohereDictionaryFusion broken(sampleDictionary(1, 4, 0));
    EXPECT_EQ(broken.select(logits({0, 5, 0, 0})), 1);
    EXPECT_EQ(broken.select(logits({0, 0, 5, 0})), 2);
    EXPECT_FALSE(broken.failure());
    EXPECT_EQ(broken.select(logits({0, 0, 0, 1})), 3); // plain greedy from here on
    EXPECT_TRUE(broken.failure());
    EXPECT_TRUE(broken.used());
    EXPECT_EQ(broken.state(), 2);
}

TEST(CoherePreparedDictionary, WholeWordMatching) {
    const std::tuple<std::string, std::string, bool> rows[] = {
        {"ai", "said", false},        {"AI", "ai, please", true},
        {"foo", "foo_bar", false},    {"3.5", "add 3.5 cups", true},
        {"3.5", "13.5", false},       {"c++", "I like C++ a lot", true},
        {"a\\Eb", "x a\\Eb y", true}, {"Straße", "die straße hier", true},
    };
    for (const auto& [term, text, found] : rows) {
        const auto matched = CoherePreparedDictionary::matchedTerms({term}, text);
        EXPECT_EQ(matched.size(), found ? 1u : 0u) << term << " in " << text;
    }
    EXPECT_EQ(CoherePreparedDictionary::matchedTerms({"vell", "x", "vell"}, "Vell one"),
              (std::vector<std::string>{"vell", "vell"}));
    EXPECT_TRUE(CoherePreparedDictionary::matchedTerms({}, "anything").empty());
}

class PreparedFromFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        trained_ = new testing::TrainedTokenizer(
            testing::trainTokenizer(testing::scratchFolder("dictionary")));
    }
    static void TearDownTestSuite() { delete trained_; }
    static const std::filesystem::path& folder() { return trained_->directory; }
    static testing::TrainedTokenizer* trained_;
};
testing::TrainedTokenizer* PreparedFromFolder::trained_ = nullptr;

TEST(CohereDictionaryFusion, CachesSixteenRowsFirstInFirstOut) {
    // One phrase of tokens 1 … 20 over a vocabulary of 32: following it visits a new state per
    // step.
    std::vector<std::int64_t> phrase;
    for (std::int64_t token = 1; token <= 20; ++token) {
        phrase.push_back(token);
    }
    const auto graph = std::make_shared<PhraseBoostingGraph>(
        std::vector<PhraseInput>{{phrase, std::nullopt, 1.0f}}, PhraseBoostingSettings{},
        std::function<bool()>{});
    CohereDictionaryFusion fusion(std::make_shared<CoherePreparedDictionary>(
        graph, std::vector<std::string>{"long"}, 0, 32, 0, 1.0f));
    const auto choose = [&](std::int64_t token, float value = 10.0f) {
        std::vector<float> values(32, 0.0f);
        values[static_cast<std::size_t>(token)] = value;
        return fusion.select(ts::array(values, {32}));
    };
    for (std::int64_t token = 1; token <= 17; ++token) {
        EXPECT_EQ(choose(token), token);
    }
    // States 0 … 16 were seen; the root's row went first.
    ASSERT_EQ(fusion.cachedStates().size(), 16u);
    EXPECT_EQ(fusion.cachedStates().front(), 1);
    EXPECT_EQ(fusion.cachedStates().back(), 16);
    // Deep in an unfinished match the end token is offered the best continuation's boost, so
    // leaving the phrase takes a clear lead.
    EXPECT_EQ(choose(25, 100.0f), 25); // state 17 is cached; the mismatch falls back to the root
    EXPECT_EQ(fusion.state(), 0);
    EXPECT_EQ(choose(1), 1); // the root's row is computed again and joins at the end
    EXPECT_EQ(fusion.cachedStates().back(), 0);
    EXPECT_EQ(fusion.cachedStates().size(), 16u);
}

TEST_F(PreparedFromFolder, KeepsTermsAsGivenAndSkipsUnusableOnes) {
    const std::string longest(256, 'k');
    const std::vector<std::string> terms = {"  Kubernetes ", "   ",           longest,
                                            longest + "k",   "<|endoftext|>", "Vell"};
    const CoherePreparedDictionary dictionary(folder(), terms, std::nullopt, 1.0f, {});
    EXPECT_EQ(dictionary.terms(), (std::vector<std::string>{"  Kubernetes ", longest, "Vell"}));
    EXPECT_EQ(dictionary.skippedTermCount(), 3);
    EXPECT_EQ(dictionary.vocabularySize(), trained_->processor->GetPieceSize());
    EXPECT_EQ(dictionary.eosTokenID(), trained_->specialIDs.at("<|endoftext|>"));

    // Following the term's own ids (lower-cased, spaces kept) ends in a terminal state.
    const CohereSentencePieceEncoder encoder(SentencePieceModel(trained_->serialized));
    std::int64_t state = 0;
    for (const auto id : encoder.encode("  kubernetes ")) {
        state = dictionary.graph().transition(state, id).first;
    }
    EXPECT_TRUE(dictionary.graph().isTerminal(state));
}

TEST_F(PreparedFromFolder, RefusesWhatCannotBecomeADictionary) {
    const std::vector<std::string> many(10001, "vell");
    EXPECT_THROW(CoherePreparedDictionary(folder(), many, std::nullopt, 1, {}),
                 PhraseBoostingGraphError);
    EXPECT_NO_THROW(CoherePreparedDictionary(folder(), std::vector<std::string>(10000, "vell"),
                                             std::nullopt, 1, {}));
    EXPECT_THROW(CoherePreparedDictionary(folder(), {"vell"}, std::vector<float>{1, 2}, 1, {}),
                 PhraseBoostingGraphError);
    EXPECT_THROW(CoherePreparedDictionary(folder(), {"   ", ""}, std::nullopt, 1, {}),
                 PhraseBoostingGraphError);
    EXPECT_THROW(CoherePreparedDictionary(folder(), {"vell"}, std::nullopt, 2.5f, {}),
                 PhraseBoostingGraphError);
    EXPECT_THROW(CoherePreparedDictionary(folder(), {"vell"}, std::nullopt, 1, [] { return true; }),
                 CancellationError);
    EXPECT_THROW(CoherePreparedDictionary(folder() / "missing", {"vell"}, std::nullopt, 1, {}),
                 std::exception);
}

} // namespace
} // namespace vell
