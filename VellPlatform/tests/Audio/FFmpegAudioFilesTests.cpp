#include "VellPlatform/Audio/AudioFiles.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

namespace vell::platform {
namespace {

namespace fs = std::filesystem;

class FFmpegAudioFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vell-ffmpeg-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    std::unique_ptr<AudioFiles> files = makeSystemAudioFiles();
};

TEST_F(FFmpegAudioFilesTest, WritesAACThatReadsBackAtItsLengthAndLevel) {
    for (std::uint32_t channels : {1u, 2u}) {
        const fs::path path = folder / ("tone-" + std::to_string(channels) + ".m4a");
        auto writer = files->createWriter(path, {AudioContainer::m4a, 48000, channels,
                                                 AudioSampleType::float32, 64000 * channels});
        std::vector<float> samples;
        for (int i = 0; i < 96000; ++i) {
            const auto value =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
            for (std::uint32_t k = 0; k < channels; ++k) {
                samples.push_back(value);
            }
        }
        // In uneven blocks, as a copy loop hands them over.
        for (std::size_t offset = 0; offset < samples.size(); offset += 7000 * channels) {
            const std::size_t count =
                std::min<std::size_t>(7000 * channels, samples.size() - offset);
            writer->write(std::span<const float>(samples.data() + offset, count));
        }
        writer->close();
        EXPECT_LT(fs::file_size(path), 96000u * 2 * channels / 4); // compressed

        auto reader = files->openReader(path);
        EXPECT_EQ(reader->sampleRate(), 48000);
        EXPECT_EQ(reader->channelCount(), channels);
        EXPECT_EQ(reader->formatIdentifier(), 0x61616320u);
        EXPECT_NEAR(static_cast<double>(reader->frameCount()), 96000, 2048);
        std::vector<float> back(static_cast<std::size_t>(reader->frameCount() + 4096) * channels);
        const std::size_t frames = reader->read(back);
        EXPECT_NEAR(static_cast<double>(frames), 96000, 2048);
        double sum = 0;
        for (std::size_t i = 24000 * channels; i < 72000 * channels; ++i) {
            sum += static_cast<double>(back[i]) * back[i];
        }
        EXPECT_NEAR(std::sqrt(sum / (48000.0 * channels)), 0.5 / std::numbers::sqrt2, 0.03);
    }
}

TEST_F(FFmpegAudioFilesTest, FilesThatAreNoAudioFail) {
    std::ofstream(folder / "notes.m4a") << "plain text, not audio";
    EXPECT_THROW(files->openReader(folder / "notes.m4a"), PlatformError);
    EXPECT_THROW(files->openReader(folder / "missing.m4a"), PlatformError);
}

} // namespace
} // namespace vell::platform
