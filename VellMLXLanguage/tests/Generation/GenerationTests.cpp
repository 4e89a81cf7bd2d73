#include "VellMLXLanguage/Generation/LogitSampler.hpp"
#include "VellMLXLanguage/Generation/StreamingDetokenizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace vell {
namespace {

// Logits whose softmax at temperature 1 is {0.5, 0.25, 0.125, 0.0625, 0.0625}.
const std::vector<float> logits = {std::log(8.0f), std::log(4.0f), std::log(2.0f), 0.0f, 0.0f};

// Sampling at temperature 1 with one setting changed.
GenerateParameters sampling(const std::function<void(GenerateParameters&)>& change = {}) {
    GenerateParameters parameters;
    parameters.temperature = 1;
    if (change) {
        change(parameters);
    }
    return parameters;
}

TEST(LogitSampler, FiltersKeepTheExpectedTokens) {
    const struct {
        const char* name;
        GenerateParameters parameters;
        std::vector<double> expected;
    } cases[] = {
        {"plain", sampling(), {0.5, 0.25, 0.125, 0.0625, 0.0625}},
        {"top-k 2", sampling([](auto& p) { p.topK = 2; }), {2.0 / 3, 1.0 / 3, 0, 0, 0}},
        {"top-p 0.7", sampling([](auto& p) { p.topP = 0.7f; }), {2.0 / 3, 1.0 / 3, 0, 0, 0}},
        {"top-p 0.75 keeps the token that reaches it",
         sampling([](auto& p) { p.topP = 0.75f; }),
         {2.0 / 3, 1.0 / 3, 0, 0, 0}},
        {"min-p 0.2", sampling([](auto& p) { p.minP = 0.2f; }), {4.0 / 7, 2.0 / 7, 1.0 / 7, 0, 0}},
        {"temperature 0.5 squares",
         sampling([](auto& p) { p.temperature = 0.5f; }),
         {64.0 / 86, 16.0 / 86, 4.0 / 86, 1.0 / 86, 1.0 / 86}},
        {"penalty on token 0",
         sampling([](auto& p) { p.repetitionPenalty = 2.0f; }),
         {std::sqrt(8.0) / (std::sqrt(8.0) + 8), 4 / (std::sqrt(8.0) + 8), 2 / (std::sqrt(8.0) + 8),
          1 / (std::sqrt(8.0) + 8), 1 / (std::sqrt(8.0) + 8)}},
    };
    for (const auto& c : cases) {
        const auto p = LogitSampler(c.parameters).distribution(logits, {0});
        ASSERT_EQ(p.size(), c.expected.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(p[i], c.expected[i], 1e-5) << c.name << " token " << i;
        }
    }
}

TEST(LogitSampler, DrawsFollowTheDistributionAndRepeatPerSeed) {
    const auto parameters = sampling([](auto& p) { p.seed = 42; });
    LogitSampler sampler(parameters);
    std::map<std::int32_t, int> counts;
    constexpr int draws = 20000;
    std::vector<std::int32_t> first;
    for (int i = 0; i < draws; ++i) {
        const auto token = sampler.choose(logits, {});
        ++counts[token];
        if (i < 50) {
            first.push_back(token);
        }
    }
    const double expected[] = {0.5, 0.25, 0.125, 0.0625, 0.0625};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(counts[i] / double(draws), expected[i], 0.015) << "token " << i;
    }
    LogitSampler again(parameters);
    for (const auto token : first) {
        EXPECT_EQ(again.choose(logits, {}), token);
    }
    const auto greedy = sampling([](auto& p) {
        p.temperature = 0;
        p.repetitionPenalty = 4.0f;
    });
    EXPECT_EQ(LogitSampler(greedy).choose(logits, {}), 0);
    EXPECT_EQ(LogitSampler(greedy).choose(logits, {0}), 1); // log 8 / 4 < log 4
}

TEST(StreamingDetokenizer, HoldsBackIncompleteCharacters) {
    // Each id stands for one byte: "é" is two, "🎉" four.
    const std::string bytes = "a\xC3\xA9 \xF0\x9F\x8E\x89!";
    StreamingDetokenizer detokenizer([&](const std::vector<std::int32_t>& ids) {
        std::string text;
        for (const auto id : ids) {
            text += bytes[static_cast<std::size_t>(id)];
        }
        return text;
    });
    std::vector<std::string> pieces;
    for (std::int32_t id = 0; id < static_cast<std::int32_t>(bytes.size()); ++id) {
        pieces.push_back(detokenizer.append(id));
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "\xC3\xA9", " ", "", "", "",
                                                "\xF0\x9F\x8E\x89", "!"}));
    EXPECT_EQ(detokenizer.finish(), "");

    StreamingDetokenizer cut(
        [&](const std::vector<std::int32_t>& ids) { return std::string(ids.size(), '\xE2'); });
    EXPECT_EQ(cut.append(0), "");
    EXPECT_EQ(cut.finish(), "\xEF\xBF\xBD");
}

} // namespace
} // namespace vell
