#include "VellQwenRuntime/Transcription/HostSampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(HostSampling, RepetitionPenaltyPushesProducedTokensDown) {
    struct Case {
        const char* name;
        float penalty;
        std::vector<std::int32_t> history;
        std::vector<float> expected;
    };
    const std::vector<float> logits = {2.0f, -1.0f, 0.0f, 4.0f};
    const std::vector<Case> cases = {
        {"penalty 2 halves positive and doubles the rest",
         2.0f,
         {0, 1, 2},
         {1.0f, -2.0f, 0.0f, 4.0f}},
        {"each distinct id once", 2.0f, {3, 3, 3}, {2.0f, -1.0f, 0.0f, 2.0f}},
        {"below 1 changes nothing", 0.5f, {0, 1, 3}, logits},
        {"exactly 1 changes nothing", 1.0f, {0, 1, 3}, logits},
        {"empty history changes nothing", 2.0f, {}, logits},
        {"ids out of range are skipped", 2.0f, {-1, 4, 99}, logits},
    };
    for (const auto& c : cases) {
        std::vector<float> values = logits;
        HostSampling::applyRepetitionPenalty(values, c.history, c.penalty);
        EXPECT_EQ(values, c.expected) << c.name;
    }
}

TEST(HostSampling, NgramBanForbidsEveryTokenThatWouldRepeatAnNgram) {
    struct Case {
        const char* name;
        std::int64_t n;
        std::vector<std::int32_t> history;
        std::vector<int> banned;
    };
    const std::vector<Case> cases = {
        // The history ends in (1, 2), which was followed by 3 earlier.
        {"3-gram after a repeated pair", 3, {1, 2, 3, 0, 1, 2}, {3}},
        {"3-gram: every continuation of the pair", 3, {1, 2, 3, 1, 2, 4, 1, 2}, {3, 4}},
        {"3-gram without a repeat", 3, {1, 2, 3, 4}, {}},
        {"size 1 bans the whole history", 1, {0, 2, 2}, {0, 2}},
        {"size 2 bans what followed the last token", 2, {4, 1, 4}, {1}},
        {"history shorter than n", 3, {1, 2}, {}},
        {"size 0 is off", 0, {1, 1, 1}, {}},
        {"ids out of range are skipped", 1, {-3, 7}, {}},
    };
    for (const auto& c : cases) {
        std::vector<float> values(5, 1.0f);
        HostSampling::banRepeatedNgrams(values, c.history, c.n);
        for (int id = 0; id < 5; ++id) {
            const bool banned = std::find(c.banned.begin(), c.banned.end(), id) != c.banned.end();
            EXPECT_EQ(values[static_cast<std::size_t>(id)], banned ? -inf : 1.0f)
                << c.name << " id " << id;
        }
    }
}

TEST(HostSampling, ChoiceIsTheFirstLargestValueOrZero) {
    struct Case {
        std::vector<float> logits;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {{0.1f, 3.0f, 2.0f}, 1},  {{5.0f, 1.0f, 5.0f}, 0}, // ties go to the lower index
        {{-inf, -inf, -inf}, 0},                           // nothing allowed: id 0
        {{-inf, -inf, -7.0f}, 2}, {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostSampling::firstLargestIndex(c.logits), c.expected);
}

TEST(HostSampling, TemperatureAddsGumbelNoiseFromFreshDraws) {
    std::vector<double> draws = {0.5, 0.9, 1e-6};
    std::size_t next = 0;
    const HostSampling::UniformSource source = [&] { return draws[next++]; };
    std::vector<float> values = {1.0f, 2.0f, 3.0f};
    HostSampling::applyTemperature(values, 2.0f, source);
    ASSERT_EQ(next, 3u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double expected =
            (static_cast<double>(i) + 1.0) / 2.0 - std::log(-std::log(draws[i]));
        EXPECT_NEAR(values[i], expected, 1e-5) << i;
    }
    // Off at 0: no draw, nothing changes.
    values = {1.0f, 2.0f};
    HostSampling::applyTemperature(values, 0.0f, [] { return 0.5; });
    EXPECT_EQ(values, (std::vector<float>{1.0f, 2.0f}));
}

TEST(HostSampling, SystemDrawsStayInsideTheirRange) {
    const auto source = HostSampling::systemUniformSource();
    for (int i = 0; i < 1000; ++i) {
        const double u = source();
        ASSERT_GE(u, 1e-6);
        ASSERT_LT(u, 1.0);
    }
}

TEST(HostSampling, ChoiceAppliesPenaltyThenBanThenTemperature) {
    Qwen3DecodingOptions options;
    options.repetitionPenalty = 4.0f;
    options.noRepeatNgramSize = 2;
    const auto never = [] { return 0.5; };
    // The penalty brings 0 (8 -> 2) and 1 (9 -> 2.25) near 3, which was never produced; the ban
    // removes 1 (it followed 2 before). Without the penalty 0 would win, without the ban 1.
    EXPECT_EQ(HostSampling::chooseToken({8.0f, 9.0f, 1.5f, 2.2f}, {2, 1, 0, 2}, options, never), 3);
    // A huge temperature lets the noise decide: the draw near 1 makes its index the largest.
    options = {};
    options.temperature = 1000.0f;
    std::vector<double> draws = {0.5, 0.5, 0.999999};
    std::size_t next = 0;
    EXPECT_EQ(
        HostSampling::chooseToken({3.0f, 2.0f, 1.0f}, {}, options, [&] { return draws[next++]; }),
        2);
}

} // namespace
} // namespace vell
