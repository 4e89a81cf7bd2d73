#include "VellQwenRuntime/AudioPreprocessing/WhisperFeatureExtractor.hpp"

#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vell {
namespace {

namespace t = vell::tensor;

const WhisperFeatureExtractor& extractor() {
    static const WhisperFeatureExtractor instance;
    return instance;
}

float weight(std::int64_t band, std::int64_t bin) {
    return (*extractor().melFilterbank())[static_cast<std::size_t>(band * 257 + bin)];
}

// Feature value of `band` in `frame` of a [128, T] result read as a flat vector.
float at(const std::vector<float>& features, std::int64_t frames, std::int64_t band,
         std::int64_t frame) {
    return features[static_cast<std::size_t>(band * frames + frame)];
}

TEST(WhisperFeatureExtractorTest, FrameCountFollowsTheHopAndTheTwentyMinuteCap) {
    struct Case {
        std::int64_t samples;
        std::int64_t frames;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{159, 0}, Case{160, 1}, Case{319, 1},
                         Case{16'000, 100}, Case{480'000, 3'000}, Case{19'200'159, 120'000},
                         Case{19'200'160, 120'000}, Case{40'000'000, 120'000}, Case{-5, 0}}) {
        EXPECT_EQ(WhisperFeatureExtractor::frameCount(c.samples), c.frames) << c.samples;
    }
}

TEST(WhisperFeatureExtractorTest, ResultHasOneColumnPerHopAndNoneForAudioShorterThanAHop) {
    for (const std::int64_t samples : {0, 1, 159, 160, 161, 16'000, 480'000}) {
        const std::vector<float> audio(static_cast<std::size_t>(samples), 0.25f);
        const t::array features = extractor().extractFeatures(audio);
        EXPECT_EQ(features.shape(), (t::Shape{128, WhisperFeatureExtractor::frameCount(samples)}))
            << samples;
        EXPECT_EQ(features.dtype(), t::float32);
    }
}

TEST(WhisperFeatureExtractorTest, HannWindowIsPeriodic) {
    const std::vector<float>& window = extractor().hannWindow();
    ASSERT_EQ(window.size(), 400u);
    EXPECT_EQ(window[0], 0.0f);
    EXPECT_FLOAT_EQ(window[200], 1.0f);
    EXPECT_NEAR(window[100], 0.5f, 1e-6f);
    for (std::size_t i = 1; i < 200; ++i)
        EXPECT_NEAR(window[i], window[400 - i], 1e-6f) << i;
}

TEST(WhisperFeatureExtractorTest, FilterbankHasTheTrainedSlaneyWeights) {
    ASSERT_TRUE(extractor().melFilterbank().has_value());
    ASSERT_EQ(extractor().melFilterbank()->size(), 128u * 257u);
    struct Case {
        std::int64_t band, bin;
        float expected;
    };
    for (const Case c : {Case{0, 1, 0.028378f}, Case{0, 2, 0.0f}, Case{0, 0, 0.0f},
                         Case{1, 1, 0.014389f}, Case{1, 2, 0.013989f}, Case{1, 3, 0.0f},
                         Case{41, 32, 0.010203f}, Case{42, 32, 0.031612f}}) {
        EXPECT_NEAR(weight(c.band, c.bin), c.expected, 2e-6f)
            << "band " << c.band << " bin " << c.bin;
    }
    for (std::int64_t band = 0; band < 128; ++band) {
        std::int64_t nonZero = 0;
        for (std::int64_t bin = 0; bin < 257; ++bin) {
            EXPECT_GE(weight(band, bin), 0.0f);
            if (weight(band, bin) > 0.0f)
                ++nonZero;
        }
        EXPECT_GE(nonZero, 1) << band;
        // The edge bins lie outside every triangle (the last point falls just below 8000 Hz).
        EXPECT_EQ(weight(band, 0), 0.0f) << band;
        EXPECT_EQ(weight(band, 256), 0.0f) << band;
        // 1000 Hz (bin 32) lies only in the two bands whose triangles straddle it.
        if (band != 41 && band != 42) {
            EXPECT_EQ(weight(band, 32), 0.0f) << band;
        }
    }
    std::int64_t bandZeroWeights = 0;
    for (std::int64_t bin = 0; bin < 257; ++bin)
        bandZeroWeights += weight(0, bin) > 0.0f ? 1 : 0;
    EXPECT_EQ(bandZeroWeights, 1);
}

TEST(WhisperFeatureExtractorTest, SilenceSitsAtTheFloorOfItsOwnLogZero) {
    for (const std::int64_t samples : {160, 1'600, 16'000}) {
        const std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
        for (const float value : extractor().extractFeatures(audio).to_vector<float>()) {
            ASSERT_FLOAT_EQ(value, -1.5f) << samples;
        }
    }
}

TEST(WhisperFeatureExtractorTest, ConstantInputGivesIdenticalFramesWithTheKnownBands) {
    const std::vector<float> lowBands = {1.8252f, 1.7559f, 1.4867f, 1.1707f, 0.7818f, 0.6806f};
    for (const std::int64_t samples : {160, 1'000, 16'000}) {
        const std::vector<float> audio(static_cast<std::size_t>(samples), 1.0f);
        const t::array features = extractor().extractFeatures(audio);
        const std::int64_t frames = features.shape(1);
        const std::vector<float> values = features.to_vector<float>();
        for (std::size_t band = 0; band < lowBands.size(); ++band) {
            EXPECT_NEAR(at(values, frames, static_cast<std::int64_t>(band), 0), lowBands[band],
                        2e-4f)
                << samples << " band " << band;
        }
        std::int64_t atFloor = 0;
        for (std::int64_t band = 0; band < 128; ++band) {
            const float first = at(values, frames, band, 0);
            if (std::fabs(first - (-0.1749f)) < 2e-4f)
                ++atFloor;
            for (std::int64_t frame = 1; frame < frames; ++frame) {
                ASSERT_FLOAT_EQ(at(values, frames, band, frame), first)
                    << samples << " band " << band;
            }
        }
        EXPECT_EQ(atFloor, 104) << samples;
    }
}

TEST(WhisperFeatureExtractorTest, ValuesNeverSpreadMoreThanTwo) {
    struct Case {
        std::int64_t samples;
        bool burstInKeptFrames; // then the loudest value and the floor are both in the result
    };
    std::mt19937 generator(7);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (const Case c : {Case{400, false}, Case{4'000, true}, Case{32'000, true}}) {
        std::vector<float> audio(static_cast<std::size_t>(c.samples));
        const std::size_t burst = audio.size() / 2;
        for (std::size_t i = 0; i < audio.size(); ++i) {
            // A quiet hiss with a loud burst in the middle, more than 80 dB apart.
            audio[i] = noise(generator) * (i >= burst - 100 && i < burst + 100 ? 100.0f : 0.001f);
        }
        const std::vector<float> values = extractor().extractFeatures(audio).to_vector<float>();
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        EXPECT_LE(*high - *low, 2.0f + 1e-6f) << c.samples;
        if (c.burstInKeptFrames) {
            EXPECT_NEAR(*high - *low, 2.0f, 1e-5f) << c.samples;
        }
    }
}

TEST(WhisperFeatureExtractorTest, FrameIsCentredOnEveryHundredAndSixtiethSample) {
    constexpr std::int64_t samples = 1'600;
    for (const std::int64_t centre : {0, 3, 5, 9}) {
        std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
        audio[static_cast<std::size_t>(centre * 160)] = 1.0f;
        const std::vector<float> values = extractor().extractFeatures(audio).to_vector<float>();
        std::vector<float> energy(10, 0.0f);
        for (std::int64_t frame = 0; frame < 10; ++frame) {
            for (std::int64_t band = 0; band < 128; ++band)
                energy[static_cast<std::size_t>(frame)] += at(values, 10, band, frame);
        }
        EXPECT_EQ(std::max_element(energy.begin(), energy.end()) - energy.begin(), centre);
    }
}

// Log energy of a lone impulse of amplitude `amplitude` seen through the window: a flat power
// spectrum of 4·amplitude², so the widest band is the loudest.
float impulseLogEnergy(float amplitude) {
    float widestBand = 0.0f;
    for (std::int64_t band = 0; band < 128; ++band) {
        float total = 0.0f;
        for (std::int64_t bin = 0; bin < 257; ++bin)
            total += weight(band, bin);
        widestBand = std::max(widestBand, total);
    }
    return std::log10(4.0f * amplitude * amplitude * widestBand);
}

// The floor of the result is set by the loudest frame of the whole input, including the last
// frame, which the result drops: silence then sits at (mx − 4) / 4 for that frame's maximum mx,
// not at −1.5 and not relative to the kept frames' maximum.
TEST(WhisperFeatureExtractorTest, FloorIncludesTheDroppedLastFrame) {
    constexpr std::int64_t samples = 1'600;
    std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
    audio.back() = 1.0f; // at window position 199 of the dropped frame
    const float loudest = impulseLogEnergy(extractor().hannWindow()[199]);
    const t::array features = extractor().extractFeatures(audio);
    ASSERT_EQ(features.shape(), (t::Shape{128, 10}));
    const std::vector<float> values = features.to_vector<float>();
    for (std::int64_t band = 0; band < 128; ++band) {
        EXPECT_NEAR(at(values, 10, band, 0), (loudest - 4.0f) / 4.0f, 1e-4f) << band;
    }
}

TEST(WhisperFeatureExtractorTest, AudioBeyondTwentyMinutesIsCutButStillSetsTheFloor) {
    constexpr std::int64_t samples = 19'200'160 + 16'000;
    std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
    // A click half a second after the cut, at the centre of its frame: it is not in the
    // result, yet the silence before it is floored relative to it.
    audio[static_cast<std::size_t>(19'200'160 + 8'000)] = 1.0f;
    const t::array features = extractor().extractFeatures(audio);
    ASSERT_EQ(features.shape(), (t::Shape{128, 120'000}));
    EXPECT_EQ(t::max(features).item<float>(), t::min(features).item<float>());
    EXPECT_NEAR(t::min(features).item<float>(), (impulseLogEnergy(1.0f) - 4.0f) / 4.0f, 1e-4f);
}

TEST(WhisperFeatureExtractorTest, ProcessAcceptsOnlySixteenKilohertz) {
    std::vector<float> audio(3'200);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = std::sin(0.05f * static_cast<float>(i));
    EXPECT_EQ(extractor().process(audio, 16'000).to_vector<float>(),
              extractor().extractFeatures(audio).to_vector<float>());
    for (const std::int64_t rate : {8'000, 44'100, 48'000, 0, -16'000}) {
        try {
            (void)extractor().process(audio, rate);
            ADD_FAILURE() << rate << " was accepted";
        } catch (const WhisperFeatureExtractorError& error) {
            EXPECT_EQ(error.errorCase(), WhisperFeatureExtractorError::Case::unsupportedSampleRate);
            EXPECT_EQ(error.sampleRate(), rate);
        }
    }
}

} // namespace
} // namespace vell
