#include "VellAudio/Speech/EnergyVoiceActivityDetector.hpp"

#include "../Microphone/BackendFixture.hpp"

#include <cmath>
#include <numbers>

namespace vell::testing {
namespace {

class EnergyVoiceActivityDetectorTest : public BackendFixture {
protected:
    // Writes interleaved float samples to a WAV file and describes it.
    CapturedAudioArtifact file(const std::vector<float>& samples, std::uint32_t channels = 1,
                               double rate = 48000) {
        const fs::path path = folder.path() / ("audio-" + std::to_string(++count) + ".wav");
        auto writer = files.createWriter(path, {platform::AudioContainer::wav, rate, channels,
                                                platform::AudioSampleType::float32});
        writer->write(samples);
        writer->close();
        CapturedAudioArtifact artifact;
        artifact.fileURL = URL::fileURL(path.string());
        return artifact;
    }
    VoiceActivityResult analyze(float threshold, double minimum,
                                const CapturedAudioArtifact& audio) {
        EnergyVoiceActivityDetector detector(threshold, minimum, files);
        return blockingWait(detector.analyze(audio));
    }
    int count = 0;
};

TEST_F(EnergyVoiceActivityDetectorTest, JudgesFilesByTheDurationOfTheirLoudBlocks) {
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
    }
    const auto silence = file(std::vector<float>(48000, 0.0f));
    const auto loud = file(tone);
    const auto empty = file({});
    struct Case {
        const char* name;
        const CapturedAudioArtifact* audio;
        float threshold;
        double minimum;
        VoiceActivityResult expected;
    };
    const std::vector<Case> cases = {
        {"silence", &silence, 0.01f, 0.1, {false, 0, 0}},
        {"silence, no minimum", &silence, 0.01f, 0, {true, 0, 0}},
        {"no frames", &empty, 0.01f, 0.1, {false, 0, 0}},
        {"a second of tone", &loud, 0.1f, 0.5, {true, 1, 0.5f}},
        {"tone below the threshold", &loud, 0.4f, 0.5, {false, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        const auto result = analyze(c.threshold, c.minimum, *c.audio);
        EXPECT_EQ(result.containsSpeech, c.expected.containsSpeech) << c.name;
        EXPECT_DOUBLE_EQ(result.voicedFraction, c.expected.voicedFraction) << c.name;
        EXPECT_NEAR(result.peakLevel, c.expected.peakLevel, 1e-3) << c.name;
    }
}

TEST_F(EnergyVoiceActivityDetectorTest, ChannelsShareOneMeanAndTheThresholdItselfCounts) {
    // Stereo, one channel at a constant 0.5, the other silent: block RMS 0.5 / √2.
    std::vector<float> stereo;
    for (int i = 0; i < 4096; ++i) {
        stereo.push_back(0.5f);
        stereo.push_back(0.0f);
    }
    const auto audio = file(stereo, 2);
    const float rms = std::sqrt(0.25f * 4096 / 8192);
    EXPECT_DOUBLE_EQ(analyze(rms, 0, audio).voicedFraction, 1);
    EXPECT_DOUBLE_EQ(analyze(std::nextafter(rms, 1.0f), 0, audio).voicedFraction, 0);
    CapturedAudioArtifact missing;
    missing.fileURL = URL::fileURL((folder.path() / "missing.wav").string());
    EXPECT_THROW(analyze(0.1f, 0, missing), std::exception);
}

} // namespace
} // namespace vell::testing
