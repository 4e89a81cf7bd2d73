#include "VellPlatform/SpeechEngine/VoiceActivity.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vell::platform {
namespace {

using Kind = VoiceActivityEvent::Kind;

struct RuleCase {
    std::string name;
    std::vector<float> probabilities;
    // (frame number, event) for every event, in order.
    std::vector<std::pair<int, VoiceActivityEvent>> events;
};

class StreamingRule : public ::testing::TestWithParam<RuleCase> {};

// Default chunking: padding 1600 samples, minimum silence 12000 samples, frames of 4096.
TEST_P(StreamingRule, FindsSpeechBoundaries) {
    VoiceActivitySegmentation segmentation;
    VoiceActivityStreamState state;
    std::vector<std::pair<int, VoiceActivityEvent>> events;
    for (std::size_t i = 0; i < GetParam().probabilities.size(); ++i) {
        const VoiceActivityStep step =
            applyStreamingRule(state, GetParam().probabilities[i], 4096, segmentation);
        if (step.event) {
            events.emplace_back(static_cast<int>(i), *step.event);
        }
        state = step.state;
    }
    EXPECT_EQ(events, GetParam().events);
    EXPECT_EQ(state.processedSamples,
              static_cast<std::int64_t>(GetParam().probabilities.size()) * 4096);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamingRule,
    ::testing::Values(
        // Speech from the first frame starts at 0; four low frames end it on the fourth, at the
        // first low frame's first sample plus the padding.
        RuleCase{"fourLowFramesEndSpeech",
                 {0.9F, 0.9F, 0.1F, 0.1F, 0.1F, 0.1F},
                 {{0, {Kind::speechStart, 0}}, {5, {Kind::speechEnd, 8192 + 1600}}}},
        RuleCase{"inBetweenFrameDelaysTheEnd",
                 {0.9F, 0.9F, 0.1F, 0.1F, 0.1F, 0.8F, 0.1F},
                 {{0, {Kind::speechStart, 0}}, {6, {Kind::speechEnd, 8192 + 1600}}}},
        RuleCase{"speechClearsThePendingSilence",
                 {0.9F, 0.1F, 0.1F, 0.1F, 0.85F, 0.1F, 0.1F, 0.1F, 0.1F},
                 {{0, {Kind::speechStart, 0}}, {8, {Kind::speechEnd, 20480 + 1600}}}},
        RuleCase{"startMovesBackByThePadding",
                 {0.1F, 0.1F, 0.86F},
                 {{2, {Kind::speechStart, 8192 - 1600}}}},
        RuleCase{"lowFramesWithoutSpeechDoNothing", {0.1F, 0.75F, 0.2F}, {}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vell::platform
