#include "VellAudio/Capture/PCMFrameExtractor.hpp"

#include "VellAudio/Capture/CaptureClock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vell {
namespace {

PCMSampleBuffer bufferOf(PCMStreamFormat format, std::int64_t frames, std::vector<const void*> data,
                         double time = 100.0) {
    PCMSampleBuffer buffer;
    buffer.format = format;
    buffer.frameCount = frames;
    buffer.channelData = std::move(data);
    buffer.presentationSeconds = time;
    return buffer;
}

struct SampleCase {
    const char* name;
    PCMStreamFormat format;
    std::int64_t frames;
    std::vector<float> expected;
};

TEST(PCMFrameExtractor, MixesChannelsToTheirMean) {
    const std::int16_t mono16[] = {32767, -32768};
    const std::int16_t stereo16[] = {32767, -32767, 16384, 16384};
    const std::int32_t mono32[] = {1 << 30};
    const float left[] = {0.5f, -1.0f};
    const float right[] = {0.25f, 1.0f};
    const float zeroChannels[] = {0.75f};

    struct Case {
        SampleCase sample;
        std::vector<const void*> data;
    };
    const std::vector<Case> cases = {
        {{"mono int16 without clamping",
          {48000, 1, PCMSampleFormat::int16, true},
          2,
          {1.0f, -32768.0f / 32767.0f}},
         {mono16}},
        {{"stereo int16 interleaved",
          {48000, 2, PCMSampleFormat::int16, true},
          2,
          {0.0f, 16384.0f / 32767.0f}},
         {stereo16}},
        {{"int32 of 2^30", {16000, 1, PCMSampleFormat::int32, true}, 1, {0.5f}}, {mono32}},
        {{"two float channels, non-interleaved",
          {44100, 2, PCMSampleFormat::float32, false},
          2,
          {0.375f, 0.0f}},
         {left, right}},
        {{"zero channels read as one, unscaled",
          {8000, 0, PCMSampleFormat::float32, true},
          1,
          {0.75f}},
         {zeroChannels}},
    };
    for (const Case& c : cases) {
        auto frame =
            PCMFrameExtractor::monoFrame(bufferOf(c.sample.format, c.sample.frames, c.data));
        ASSERT_TRUE(frame) << c.sample.name;
        EXPECT_EQ(frame->sampleRate, c.sample.format.sampleRate) << c.sample.name;
        ASSERT_EQ(frame->samples.size(), c.sample.expected.size()) << c.sample.name;
        for (std::size_t i = 0; i < frame->samples.size(); ++i) {
            EXPECT_NEAR(frame->samples[i], c.sample.expected[i], 1e-6) << c.sample.name << i;
        }
    }
}

TEST(PCMFrameExtractor, DropsBlocksItCannotRead) {
    const float samples[] = {0.1f, 0.2f};
    const double doubles[] = {0.1, 0.2};
    const PCMStreamFormat mono{48000, 1, PCMSampleFormat::float32, true};

    std::vector<std::pair<const char*, PCMSampleBuffer>> cases;
    auto notReady = bufferOf(mono, 2, {samples});
    notReady.dataReady = false;
    cases.emplace_back("data not ready", notReady);
    auto noFormat = bufferOf(mono, 2, {samples});
    noFormat.format.reset();
    cases.emplace_back("no format", noFormat);
    cases.emplace_back("zero frames", bufferOf(mono, 0, {samples}));
    cases.emplace_back("64-bit float",
                       bufferOf({48000, 1, PCMSampleFormat::float64, true}, 2, {doubles}));
    cases.emplace_back("no channel data", bufferOf(mono, 2, {}));
    cases.emplace_back("one of two channels missing",
                       bufferOf({48000, 2, PCMSampleFormat::float32, false}, 2, {samples}));
    auto noTime = bufferOf(mono, 2, {samples});
    noTime.presentationSeconds.reset();
    cases.emplace_back("invalid time", noTime);
    cases.emplace_back("infinite time",
                       bufferOf(mono, 2, {samples}, std::numeric_limits<double>::infinity()));
    for (const auto& [name, buffer] : cases) {
        EXPECT_FALSE(PCMFrameExtractor::monoFrame(buffer)) << name;
    }
}

TEST(PCMFrameExtractor, StampsTheFrameOnTheCaptureClock) {
    const float samples[] = {0.1f};
    const PCMStreamFormat mono{48000, 1, PCMSampleFormat::float32, true};
    const auto& origin = CaptureClock::origin();
    const double host = origin.seconds + 12.5;

    auto direct = PCMFrameExtractor::monoFrame(bufferOf(mono, 1, {samples}, host));
    ASSERT_TRUE(direct);
    EXPECT_NEAR(direct->capturedAt - origin.date, 12.5, 1e-6);

    // A source clock running 1000 s ahead of the host clock is converted first.
    const SourceClockConversion ahead = [](double t) -> std::optional<double> { return t - 1000; };
    auto converted =
        PCMFrameExtractor::monoFrame(bufferOf(mono, 1, {samples}, host + 1000), &ahead);
    ASSERT_TRUE(converted);
    EXPECT_NEAR(converted->capturedAt - origin.date, 12.5, 1e-6);

    const SourceClockConversion broken = [](double) -> std::optional<double> { return {}; };
    EXPECT_FALSE(PCMFrameExtractor::monoFrame(bufferOf(mono, 1, {samples}, host), &broken));
}

} // namespace
} // namespace vell
