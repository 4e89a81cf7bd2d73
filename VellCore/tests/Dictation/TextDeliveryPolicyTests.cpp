#include "VellCore/Dictation/RecognitionTuning.hpp"
#include "VellCore/Dictation/TextDeliveryPolicy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vell {
namespace {

using Mode = TextDeliveryMode;
using Target = TextDeliveryTargetClassification;
using Evidence = TextInputEvidence;

TEST(TextDeliveryPolicyTests, OnlyAFullyConfirmedTargetLeavesTheClipboardRoute) {
    const struct {
        bool autoInsert;
        bool trusted;
        std::optional<Target> target;
        Evidence evidence;
        bool stillValid;
        Mode mode;
    } cases[] = {
        {false, true, Target::editable, Evidence::textInput, true, Mode::copy},
        {true, false, Target::editable, Evidence::textInput, true, Mode::copy},
        {true, true, std::nullopt, Evidence::textInput, true, Mode::copy},
        {true, true, Target::editable, Evidence::nonInput, true, Mode::copy},
        {true, true, Target::editable, Evidence::unresolved, true, Mode::copy},
        {true, true, Target::editable, Evidence::textInput, false, Mode::copy},
        {true, true, Target::editable, Evidence::textInput, true, Mode::directInsertion},
        {true, true, Target::unknown, Evidence::textInput, true, Mode::paste},
        {true, true, Target::blocked, Evidence::textInput, true, Mode::copy},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(
            TextDeliveryPolicy::decide(c.autoInsert, c.trusted, c.target, c.evidence, c.stillValid),
            c.mode)
            << "case " << i;
    }
}

TEST(TextDeliveryPolicyTests, SpacingJoinsTheTextToItsNeighbour) {
    using C = TextInsertionContext;
    const struct {
        const char* text;
        C context;
        const char* prepared;
    } cases[] = {
        {"", C::precededBy("a"), ""},
        {"", C::beginning(), ""},
        {"hello", C::precededBy("a"), " hello "},
        {"hello", C::precededBy(" "), "hello "},
        {"hello", C::precededBy("\n"), "hello "},
        {"hello", C::precededBy("\r\n"), "hello "},
        {"hello", C::precededBy("("), "hello "},
        {"hello", C::precededBy("\u201C"), "hello "},
        {"hello", C::precededBy("\u00AB"), "hello "},
        {"hello", C::precededBy("\""), " hello "},
        {"hello", C::precededBy("."), " hello "},
        {"hello", C::precededBy("\u201D"), " hello "},
        {"hello", C::beginning(), "hello "},
        {"hello", C::unavailable(), "hello "},
        {" hello", C::precededBy("a"), " hello "},
        {"hello\n", C::precededBy("a"), " hello\n"},
        {"hello\u00A0", C::beginning(), "hello\u00A0"},
        {"\U0001F44B\U0001F3FD", C::precededBy("a"), " \U0001F44B\U0001F3FD "},
        {"a  b", C::unavailable(), "a  b "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextInsertionSpacingPolicy::prepare(c.text, c.context), c.prepared)
            << "[" << c.text << "] after [" << c.context.character() << "]";
    }
}

TEST(RecognitionTuningTests, ProfilesLookupsAndBounds) {
    const struct {
        const char* model;
        bool dictation;
        bool meetings;
        double bound; // with a declared 14 s
    } cases[] = {
        {"vell.parakeet-ultra", false, false, 15.001},
        {"vell.cohere-transcribe-mlx-5bit", true, true, 35.001},
        {"vell.qwen3-asr-0.6b-mlx-8bit", true, true, 14.001},
        {"vell.qwen3-asr-1.7b-mlx-8bit", true, true, 14.001},
        {"vell.parakeet-tdt-0.6b-v3", false, false, 14.001},
        {"VELL.qwen3-asr-0.6b-mlx-8bit", false, false, 14.001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecognitionTuning::dictationProfile(c.model).has_value(), c.dictation) << c.model;
        EXPECT_EQ(RecognitionTuning::meetingProfile(c.model).has_value(), c.meetings) << c.model;
        EXPECT_DOUBLE_EQ(RecognitionTuning::boundedRequestDuration(c.model, 14), c.bound)
            << c.model;
    }
    EXPECT_DOUBLE_EQ(RecognitionTuning::boundedRequestDuration("other", 9.5), 9.501);
    EXPECT_EQ(RecognitionTuning::profiles().size(), 4u);
    EXPECT_TRUE(RecognitionTuning::standardChunking().isValid());
    for (const auto& [model, profile] : RecognitionTuning::profiles()) {
        EXPECT_TRUE(profile.isValid()) << model;
        EXPECT_EQ(profile.chunking, RecognitionTuning::standardChunking()) << model;
        EXPECT_EQ(profile.maximumRequestDuration, 14) << model;
    }
}

} // namespace
} // namespace vell
