#include "VellPlatform/Audio/AudioFiles.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vell::platform {
namespace {

namespace fs = std::filesystem;

class SndfileAudioFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vell-sndfile-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<float> readAll(const fs::path& path) {
        auto reader = files->openReader(path);
        std::vector<float> out(static_cast<std::size_t>(reader->frameCount()));
        EXPECT_EQ(reader->read(out), out.size());
        return out;
    }

    fs::path folder;
    std::unique_ptr<AudioFiles> files = makeSndfileAudioFiles();
};

TEST_F(SndfileAudioFilesTest, RoundTripsSamplesInEachFormat) {
    struct Case {
        AudioContainer container;
        AudioSampleType type;
        double tolerance;
    };
    const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 0.999f, 1.5f, -1.5f};
    const std::vector<float> clipped = {0.0f, 0.5f, -0.5f, 0.999f, 1.0f, -1.0f};
    for (const Case& c : {Case{AudioContainer::caf, AudioSampleType::int16, 1.0 / 16000},
                          Case{AudioContainer::wav, AudioSampleType::int16, 1.0 / 16000},
                          Case{AudioContainer::wav, AudioSampleType::float32, 0}}) {
        const fs::path path = folder / "round.audio";
        auto writer = files->createWriter(path, {c.container, 16000, 1, c.type});
        writer->write(samples);
        EXPECT_EQ(writer->framesWritten(), 6);
        writer->close();
        auto reader = files->openReader(path);
        EXPECT_EQ(reader->sampleRate(), 16000);
        const auto back = readAll(path);
        ASSERT_EQ(back.size(), samples.size());
        const auto& expected = c.type == AudioSampleType::int16 ? clipped : samples;
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_NEAR(back[i], expected[i], c.tolerance + 1e-6) << i;
        }
    }
}

TEST_F(SndfileAudioFilesTest, FailuresAreReportedAsPlatformErrors) {
    EXPECT_THROW(files->openReader(folder / "missing.caf"), PlatformError);
    EXPECT_THROW(files->createWriter(folder / "no-folder" / "x.caf", {}), PlatformError);
    EXPECT_THROW(
        files->createWriter(folder / "x.caf", {AudioContainer::caf, 0, 1, AudioSampleType::int16}),
        PlatformError);
}

// A writer killed mid-file leaves a file readable up to its last completed write.
TEST_F(SndfileAudioFilesTest, AFileCutOffByACrashStaysReadable) {
    const fs::path path = folder / "crash.caf";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = makeSndfileAudioFiles()->createWriter(path, {});
        const std::vector<std::int16_t> block(4800, 1000);
        for (int i = 0; i < 10; ++i) {
            writer->write(block);
        }
        const char byte = 1;
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const auto samples = readAll(path);
    EXPECT_EQ(samples.size(), 48000u);
    EXPECT_NEAR(samples.back(), 1000.0f / 32768.0f, 1e-4);
}

} // namespace
} // namespace vell::platform
