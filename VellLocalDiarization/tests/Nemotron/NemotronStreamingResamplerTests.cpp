#include "VellLocalDiarization/Nemotron/NemotronStreamingResampler.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/SpeechEngine/SoxrSampleRateConverter.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeAudioSampleRateConverter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <soxr.h>
#include <string>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using platform::testing::FakeAudioSampleRateConverterFactory;

std::vector<float> ramp(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(i);
    }
    return samples;
}

TEST(NemotronStreamingResampler, ChecksTheRateBeforeAnythingElse) {
    struct Case {
        double rate;
        std::size_t count;
        bool fails;
    };
    const std::vector<Case> cases = {
        {0, 0, false},           {7999.0, 10, true},           {8000, 10, false},
        {384000, 10, false},     {384000.5, 10, true},         {0, 10, true},
        {double(NAN), 10, true}, {double(INFINITY), 10, true}, {-16000, 10, true},
    };
    for (const Case& c : cases) {
        FakeAudioSampleRateConverterFactory factory;
        NemotronStreamingResampler resampler(factory);
        const std::vector<float> input = ramp(c.count);
        if (!c.fails) {
            EXPECT_NO_THROW(resampler.process(input, c.rate)) << c.rate;
            continue;
        }
        try {
            resampler.process(input, c.rate);
            ADD_FAILURE() << c.rate << " was accepted";
        } catch (const VellError& error) {
            EXPECT_EQ(error.errorCase(), VellError::Case::modelUnavailable);
            EXPECT_EQ(error.detail(), "Speaker audio sample rate is invalid.");
            EXPECT_EQ(error.cause(), DiagnosticCause::plain(Reason::audioFormatInvalid));
        }
        EXPECT_TRUE(factory.madeFor.empty());
    }
}

TEST(NemotronStreamingResampler, KeepsOneConverterPerRate) {
    FakeAudioSampleRateConverterFactory factory;
    NemotronStreamingResampler resampler(factory);
    const std::vector<float> block = ramp(480);

    EXPECT_EQ(resampler.process(block, 48000).size(), 160U);
    EXPECT_EQ(resampler.process(block, 48000).size(), 160U);
    EXPECT_EQ(factory.madeFor, (std::vector<double>{48000}));
    // Output room: the rate ratio plus 64 frames of slack.
    EXPECT_EQ(factory.calls.back().outputCapacity, 160U + 64U);

    // At 16 kHz the block passes unchanged and the converter is dropped ...
    EXPECT_EQ(resampler.process(block, 16000), block);
    EXPECT_FALSE(resampler.holdsConverter());
    EXPECT_EQ(resampler.inputRate(), 16000);
    // ... so the next block at 48 kHz makes a new one, as does a change of rate.
    resampler.process(block, 48000);
    resampler.process(block, 44100);
    EXPECT_EQ(factory.madeFor, (std::vector<double>{48000, 48000, 44100}));
    EXPECT_EQ(factory.calls.back().converter, 3);
}

TEST(NemotronStreamingResampler, FailureRoads) {
    struct Case {
        std::string name;
        std::function<void(FakeAudioSampleRateConverterFactory&)> arrange;
        std::string detail;
        DiagnosticCause cause;
    };
    const auto codec = std::make_exception_ptr(
        PlatformError(std::string(PlatformError::osStatusDomain), -50, "bad parameter"));
    const std::vector<Case> cases = {
        {"format", [](auto& f) { f.describesFormats = false; },
         "Speaker audio format is unavailable.",
         DiagnosticCause::plain(Reason::audioFormatInvalid)},
        {"converter", [](auto& f) { f.makesConverters = false; },
         "Speaker audio converter is unavailable.",
         DiagnosticCause::plain(Reason::audioConversionFailed)},
        {"errorStatus", [](auto& f) { f.reportsErrorStatus = true; },
         "Speaker audio conversion failed.", DiagnosticCause::plain(Reason::audioConversionFailed)},
        {"reportedError", [&](auto& f) { f.reportedError = codec; },
         "Speaker audio conversion failed.",
         DiagnosticCause(Reason::audioConversionFailed, DiagnosticCause::Domain::osStatus, -50)},
        {"noOutput", [](auto& f) { f.omitsOutput = true; }, "Speaker audio conversion failed.",
         DiagnosticCause::plain(Reason::audioConversionFailed)},
    };
    for (const Case& c : cases) {
        FakeAudioSampleRateConverterFactory factory;
        c.arrange(factory);
        NemotronStreamingResampler resampler(factory);
        try {
            resampler.process(ramp(480), 48000);
            ADD_FAILURE() << c.name << " succeeded";
        } catch (const VellError& error) {
            EXPECT_EQ(error.errorCase(), VellError::Case::modelUnavailable) << c.name;
            EXPECT_EQ(error.detail(), c.detail) << c.name;
            EXPECT_EQ(error.cause(), c.cause) << c.name;
        }
        // The rate is remembered even when no converter could be made.
        EXPECT_EQ(resampler.inputRate(), c.name == "format" ? 0 : 48000) << c.name;
    }
}

// Block by block through the real converter, a stream comes out as the one-shot conversion of
// the whole signal, short only of the tail the filter still holds.
TEST(NemotronStreamingResampler, StreamMatchesOneShotConversion) {
    const double rate = 44100;
    std::vector<float> input(44100);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        input[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 300 * t) +
                                      0.25 * std::sin(2 * std::numbers::pi * 5000 * t));
    }
    platform::SoxrSampleRateConverterFactory factory;
    NemotronStreamingResampler resampler(factory);
    std::vector<float> streamed;
    std::size_t offset = 0;
    for (std::size_t block : {441U, 1U, 4410U, 997U, 20000U, 18251U}) {
        const auto out =
            resampler.process(std::span<const float>(input).subspan(offset, block), rate);
        offset += block;
        streamed.insert(streamed.end(), out.begin(), out.end());
    }
    ASSERT_EQ(offset, input.size());

    const soxr_quality_spec_t spec = soxr_quality_spec(SOXR_HQ, 0);
    std::vector<float> whole(16100);
    std::size_t produced = 0;
    ASSERT_EQ(soxr_oneshot(rate, 16000, 1, input.data(), input.size(), nullptr, whole.data(),
                           whole.size(), &produced, nullptr, &spec, nullptr),
              nullptr);
    ASSERT_EQ(produced, 16000U);
    ASSERT_LE(streamed.size(), produced);
    EXPECT_GT(streamed.size(), 15000U);
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        ASSERT_NEAR(streamed[i], whole[i], 1e-5) << "sample " << i;
    }
}

} // namespace
} // namespace vell
