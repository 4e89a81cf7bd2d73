// Against a real sound server: records known audio played into a test microphone and checks its
// length and level. The server is the private one `.ci/run` starts (a null sink "mictap" whose
// monitor feeds the default source "mic"); without a reachable server the test is skipped.

#include "../Microphone/BackendFixture.hpp"
#include "VellAudio/InputActivity/AudioInputActivityMonitor.hpp"
#include "VellAudio/Microphone/StreamMicrophoneBackend.hpp"
#include "VellAudio/Routes/SystemAudioRoutes.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"
#include "VellPlatform/Audio/AudioInputActivity.hpp"
#include "VellPlatform/Audio/AudioRoutes.hpp"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vell::testing {
namespace {

constexpr double toneSeconds = 1.5;
constexpr double toneAmplitude = 0.5;

TEST(PulseAudioRecording, RecordsKnownAudioWithItsLengthAndLevel) {
    auto capture = platform::makePulseAudioCapture("Vell One tests");
    const auto source = capture->defaultSourceUID();
    if (!source) {
        GTEST_SKIP() << "No PulseAudio server is reachable (start one as .ci/run does).";
    }
    const char* tapVariable = std::getenv("VELL_AUDIO_TEST_TAP");
    const std::string tap = tapVariable ? tapVariable : "mictap";
    TemporaryFolder folder;
    auto files = platform::makeSndfileAudioFiles();

    // A known tone: 440 Hz at half scale (RMS 0.354) for 1.5 s, as a 16-bit WAV at 44.1 kHz.
    const fs::path tone = folder.path() / "tone.wav";
    {
        auto writer = files->createWriter(
            tone, {platform::AudioContainer::wav, 44100, 1, platform::AudioSampleType::int16});
        std::vector<float> samples(static_cast<std::size_t>(toneSeconds * 44100));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] =
                static_cast<float>(toneAmplitude * std::sin(2 * std::numbers::pi * 440 *
                                                            static_cast<double>(i) / 44100));
        }
        writer->write(samples);
        writer->close();
    }

    SystemClock clock(SystemClock::Kind::continuous);
    auto backend = StreamMicrophoneBackend::make({.capture = capture.get(),
                                                  .files = files.get(),
                                                  .clock = &clock,
                                                  .timerExecutor = &sharedThreadPool()});
    std::atomic<std::size_t> liveSamples{0};
    // The tone's end as the recording hears it: loud samples, then silence (a zero crossing of
    // the tone is a few quiet samples long).
    std::atomic<bool> heardTone{false};
    std::atomic<std::size_t> quietAfterTone{0};
    Signal heard;
    backend->setSampleHandler([&](const CapturedPCMFrame& frame) {
        liveSamples += frame.samples.size();
        for (const float sample : frame.samples) {
            if (std::abs(sample) > 0.1f) {
                heardTone = true;
                quietAfterTone = 0;
            } else if (heardTone) {
                ++quietAfterTone;
            }
        }
        heard.notify();
    });
    const fs::path recording = folder.path() / "recording.caf";
    waitFor(spawn(sharedThreadPool(), backend->start(recording, std::nullopt, 8)));

    std::string device = "--device=" + tap;
    std::string path = tone.string();
    char program[] = "paplay";
    char* argv[] = {program, device.data(), path.data(), nullptr};
    pid_t player = 0;
    if (::posix_spawnp(&player, "paplay", nullptr, nullptr, argv, environ) != 0) {
        backend->cancel();
        GTEST_SKIP() << "paplay is not installed.";
    }
    int status = 0;
    ::waitpid(player, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "paplay failed";
    // Stop once the recording has the whole tone: a fifth of a second of silence after it.
    ASSERT_TRUE(heard.waitUntil([&] { return quietAfterTone.load() >= 48000 / 5; }))
        << "the tone did not reach the recording";
    const double seconds = waitFor(spawn(sharedThreadPool(), backend->stop()));
    backend->setSampleHandler(nullptr);
    waitFor(spawn(sharedThreadPool(), backend->shutdown()));

    EXPECT_GE(seconds, toneSeconds);
    EXPECT_LT(seconds, toneSeconds + 3);
    EXPECT_NEAR(static_cast<double>(liveSamples.load()) / 48000, seconds, 0.05);
    auto reader = files->openReader(recording);
    EXPECT_EQ(reader->sampleRate(), 48000);
    EXPECT_EQ(reader->channelCount(), 1u);
    std::vector<float> samples(static_cast<std::size_t>(reader->frameCount()));
    reader->read(samples);
    // The loudest second holds the tone at its level.
    const std::size_t window = 48000;
    ASSERT_GE(samples.size(), window);
    double best = 0;
    double sum = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
        if (i >= window) {
            sum -= static_cast<double>(samples[i - window]) * samples[i - window];
        }
        if (i + 1 >= window) {
            best = std::max(best, sum);
        }
    }
    const double rms = std::sqrt(best / window);
    EXPECT_NEAR(rms, toneAmplitude / std::numbers::sqrt2, 0.05);
}

} // namespace
} // namespace vell::testing

namespace vell::testing {
namespace {

// Another program (parecord, whose binary is pacat) recording from the test microphone shows
// up in the activity monitor, and goes away when it ends.
TEST(PulseAudioInputActivity, SeesAnotherProgramRecording) {
    auto capture = platform::makePulseAudioCapture("Vell One tests");
    if (!capture->defaultSourceUID()) {
        GTEST_SKIP() << "No PulseAudio server is reachable (start one as .ci/run does).";
    }
    auto activity = platform::makePulseAudioInputActivity("Vell One tests");
    AudioInputActivityMonitor monitor([](const std::string& id) { return id == "pacat"; },
                                      *activity);
    std::mutex mutex;
    std::vector<std::vector<AudioInputProcess>> reports;
    Signal reported;
    monitor.start([&](const std::vector<AudioInputProcess>& report) {
        {
            std::lock_guard guard(mutex);
            reports.push_back(report);
        }
        reported.notify();
    });
    const auto last = [&] {
        std::lock_guard guard(mutex);
        return reports.empty() ? std::vector<AudioInputProcess>{{-1, "none yet"}} : reports.back();
    };
    ASSERT_TRUE(reported.waitUntil([&] { return last().empty(); }));

    TemporaryFolder folder;
    std::string output = (folder.path() / "other.wav").string();
    char program[] = "parecord";
    char* argv[] = {program, output.data(), nullptr};
    pid_t recorder = 0;
    if (::posix_spawnp(&recorder, "parecord", nullptr, nullptr, argv, environ) != 0) {
        GTEST_SKIP() << "parecord is not installed.";
    }
    const bool seen = reported.waitUntil([&] {
        const auto report = last();
        return report.size() == 1 && report[0].processID == recorder;
    });
    ::kill(recorder, SIGTERM);
    ::waitpid(recorder, nullptr, 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(reported.waitUntil([&] { return last().empty(); }));
    monitor.stop();
}

} // namespace
} // namespace vell::testing

namespace vell::testing {
namespace {

// The test server's devices are virtual (null sinks and a remapped source).
TEST(PulseAudioRoutes, DescribeTheServersDefaultDevices) {
    auto routes = platform::makePulseAudioRoutes("Vell One tests");
    const auto output = SystemAudioOutputRouteCatalog::current(*routes);
    if (!output) {
        GTEST_SKIP() << "No PulseAudio server is reachable (start one as .ci/run does).";
    }
    EXPECT_EQ(output->transport, AudioDeviceTransport::virtual_) << output->diagnosticDescription();
    const auto input = SystemAudioInputRouteCatalog::current(*routes);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->transport, AudioDeviceTransport::virtual_) << input->diagnosticDescription();
}

} // namespace
} // namespace vell::testing
