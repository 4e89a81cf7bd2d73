#include "VellAudio/Speech/LocalSpeechAudioChunkReader.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <cmath>
#include <fstream>
#include <numbers>

namespace vell::testing {
namespace {

class LocalSpeechAudioChunkReaderTest : public BackendFixture {
protected:
    // A file of `seconds` at `rate`: a 300 Hz tone with a quiet moment every 1.3 s.
    fs::path tone(double seconds, double rate, std::uint32_t channels = 1) {
        const fs::path path = folder.path() / ("speech-" + std::to_string(++count) + ".wav");
        auto writer = files.createWriter(path, {platform::AudioContainer::wav, rate, channels,
                                                platform::AudioSampleType::float32});
        std::vector<float> samples;
        const auto frames = static_cast<std::size_t>(seconds * rate);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            const bool quiet = std::fmod(t, 1.3) < 0.1;
            const float value =
                quiet ? 0.0f : static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 300 * t));
            for (std::uint32_t k = 0; k < channels; ++k) {
                samples.push_back(k == 0 ? value : 0.0f);
            }
        }
        writer->write(samples);
        writer->close();
        return path;
    }
    int count = 0;
};

TEST_F(LocalSpeechAudioChunkReaderTest, ChunksCoverTheFileWithoutGapsAndWithinTheMaximum) {
    const auto policy = AudioChunkPlanner::Policy::seconds(14, 0.2, 3, 16000);
    LocalSpeechAudioChunkReader reader(tone(30, 48000), policy, files);
    std::vector<DecodedSpeechChunk> chunks;
    while (auto chunk = reader.nextChunk()) {
        chunks.push_back(std::move(*chunk));
    }
    EXPECT_FALSE(reader.nextChunk());
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].startSample, 0);
    EXPECT_EQ(chunks[0].overlapSamples, 0);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(static_cast<std::int64_t>(chunks[i].samples.size()), policy.maximumSamples());
        if (i + 1 < chunks.size()) {
            const std::int64_t length = chunks[i].endSample() - chunks[i].startSample;
            EXPECT_GE(length, 176000);
            EXPECT_LE(length, 224000);
        }
        if (i > 0) {
            EXPECT_EQ(chunks[i].overlapSamples, 3200);
            EXPECT_EQ(chunks[i].startSample, chunks[i - 1].endSample() - 3200);
            EXPECT_EQ(chunks[i].contentStartSample(), chunks[i - 1].endSample());
        }
    }
    EXPECT_NEAR(static_cast<double>(chunks.back().endSample()), 30 * 16000, 16);
}

TEST_F(LocalSpeechAudioChunkReaderTest, AShortStereoFileIsOneChunkOfTheChannelMean) {
    const auto policy = AudioChunkPlanner::Policy::seconds(14, 0.2, 3, 16000);
    LocalSpeechAudioChunkReader reader(tone(1, 48000, 2), policy, files);
    auto chunk = reader.nextChunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->startSample, 0);
    EXPECT_EQ(chunk->overlapSamples, 0);
    EXPECT_NEAR(static_cast<double>(chunk->samples.size()), 16000, 16);
    float peak = 0;
    for (float sample : chunk->samples) {
        peak = std::max(peak, std::fabs(sample));
    }
    EXPECT_NEAR(peak, 0.2f, 0.02f); // the tone on one channel, silence on the other
    EXPECT_FALSE(reader.nextChunk());

    const auto whole = LocalAudioDecoder::decodeForSpeech(tone(2, 16000), files);
    EXPECT_EQ(whole.sampleRate, 16000);
    EXPECT_NEAR(static_cast<double>(whole.samples.size()), 32000, 16);
}

TEST_F(LocalSpeechAudioChunkReaderTest, AnImportedAACFileDecodesToSpeechSamples) {
    auto system = platform::makeSystemAudioFiles();
    const fs::path imported = folder.path() / "imported.m4a";
    {
        auto writer = system->createWriter(imported, {platform::AudioContainer::m4a, 44100, 2,
                                                      platform::AudioSampleType::float32, 128000});
        std::vector<float> samples(44100 * 3 * 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * 220 * static_cast<double>(i / 2) / 44100));
        }
        writer->write(samples);
        writer->close();
    }
    const auto decoded = LocalAudioDecoder::decodeForSpeech(imported, *system);
    EXPECT_NEAR(static_cast<double>(decoded.samples.size()), 48000, 800);
}

TEST_F(LocalSpeechAudioChunkReaderTest, EmptyAndForeignFilesFailAtOnce) {
    const auto policy = AudioChunkPlanner::Policy::seconds(14, 0.2, 3, 16000);
    const fs::path empty = tone(0, 16000);
    try {
        LocalSpeechAudioChunkReader reader(empty, policy, files);
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.errorCase(), VellError::Case::emptyTranscript);
    }
    std::ofstream(folder.path() / "notes.txt") << "not audio at all";
    try {
        LocalSpeechAudioChunkReader reader(folder.path() / "notes.txt", policy, files);
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "Unable to open this recording.");
    }
}

} // namespace
} // namespace vell::testing
