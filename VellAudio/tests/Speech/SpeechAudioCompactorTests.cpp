#include "VellAudio/Speech/SpeechAudioCompactor.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <fstream>

namespace vell::testing {
namespace {

class SpeechAudioCompactorTest : public BackendFixture {
protected:
    fs::path recording(double seconds, double rate, std::uint32_t channels) {
        const fs::path path = folder.path() / ("rec-" + std::to_string(++count) + ".caf");
        auto writer = system->createWriter(path, {platform::AudioContainer::caf, rate, channels,
                                                  platform::AudioSampleType::int16});
        writer->write(
            std::vector<float>(static_cast<std::size_t>(seconds * rate) * channels, 0.2f));
        writer->close();
        return path;
    }
    AudioCompactionResult compact(const fs::path& from, const fs::path& to) {
        return blockingWait(
            compactor.compact(URL::fileURL(from.string()), URL::fileURL(to.string())));
    }
    std::unique_ptr<platform::AudioFiles> system = platform::makeSystemAudioFiles();
    SpeechAudioCompactor compactor{*system};
    int count = 0;
};

TEST_F(SpeechAudioCompactorTest, WritesACheckedAACCopyInPlaceOfAStaleFile) {
    for (std::uint32_t channels : {1u, 2u}) {
        const fs::path source = recording(10, 48000, channels);
        const fs::path destination =
            folder.path() / ("compact-" + std::to_string(channels) + ".m4a");
        std::ofstream(destination) << "stale";
        const auto sourceSize = fs::file_size(source);
        const auto result = compact(source, destination);
        EXPECT_EQ(result.fileURL.path(), destination.string());
        EXPECT_NEAR(result.duration, 10, 0.25);
        EXPECT_EQ(result.byteSize, static_cast<std::int64_t>(fs::file_size(destination)));
        // Roughly the bit rate: 64 kbit/s per channel for 10 s.
        EXPECT_NEAR(static_cast<double>(result.byteSize), 80000.0 * channels, 30000.0 * channels);
        EXPECT_EQ(fs::file_size(source), sourceSize);
        auto reader = system->openReader(destination);
        EXPECT_EQ(reader->channelCount(), channels);
        EXPECT_EQ(reader->sampleRate(), 48000);
    }
}

TEST_F(SpeechAudioCompactorTest, RefusesToOverwriteItsSourceAndLeavesNothingOnFailure) {
    const fs::path source = recording(1, 16000, 1);
    const fs::path roundabout = folder.path() / "sub" / ".." / source.filename();
    try {
        compact(source, roundabout);
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "Audio compaction requires a new destination file.");
    }
    EXPECT_TRUE(fs::exists(source));
    std::ofstream(folder.path() / "broken.caf") << "not audio";
    EXPECT_THROW(compact(folder.path() / "broken.caf", folder.path() / "out.m4a"), std::exception);
    EXPECT_FALSE(fs::exists(folder.path() / "out.m4a"));
}

} // namespace
} // namespace vell::testing
