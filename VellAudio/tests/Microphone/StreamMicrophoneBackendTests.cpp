#include "BackendFixture.hpp"

#include "VellCore/Diagnostics/VellError.hpp"

#include <atomic>
#include <cmath>
#include <limits>

namespace vell::testing {
namespace {

using Reason = DiagnosticCause::Reason;

// The error a handle ended with, as a VellError (fails the test when it is anything else).
template <class T> std::optional<VellError> vellErrorOf(const TaskHandle<T>& handle) {
    try {
        (void)waitFor(handle);
    } catch (const VellError& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected error " << error.what();
    }
    return std::nullopt;
}

class StreamMicrophoneBackendTest : public BackendFixture {};

TEST_F(StreamMicrophoneBackendTest, RecordsTheFileAndDeliversLiveFramesOnceStarted) {
    std::vector<std::string> diagnostics;
    auto backend =
        track(StreamMicrophoneBackend::make({.capture = &capture,
                                             .files = &files,
                                             .clock = &clock,
                                             .timerExecutor = &sharedThreadPool()},
                                            [&](const MicrophoneStopDiagnostic& diagnostic) {
                                                diagnostics.push_back(diagnostic.detail);
                                            }));
    std::atomic<std::size_t> delivered{0};
    backend->setSampleHandler([&](const CapturedPCMFrame& frame) {
        EXPECT_EQ(frame.sampleRate, 48000);
        delivered += frame.samples.size();
    });
    const fs::path file = folder.path() / "take.caf";
    auto started = spawn(sharedThreadPool(), backend->start(file, "mic-b", 8));
    auto stream = awaitStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->uid, "mic-b");
    // Opened, with its start-up limit asleep: only the server can end the start now.
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
    EXPECT_FALSE(started.isDone()); // start waits for the server to report recording
    stream->start();
    EXPECT_EQ(waitFor(started), (MicrophoneCaptureFormat{48000, 1}));

    for (int i = 0; i < 10; ++i) {
        play(*stream, 960);
    }
    EXPECT_TRUE(eventually([&] { return delivered == 9600; }));
    EXPECT_NEAR(backend->normalizedLevel(), std::pow((-12.04 + 50) / 42, 0.9), 0.01);
    const double seconds = waitFor(spawn(sharedThreadPool(), backend->stop()));
    EXPECT_DOUBLE_EQ(seconds, 0.2);
    EXPECT_TRUE(stream->isStopped());
    const auto samples = readFile(file);
    ASSERT_EQ(samples.size(), 9600u);
    EXPECT_NEAR(samples[5000], 0.25f, 1e-3);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("request_seconds=0.2 completion_seconds=0.2 file_state=readable "
                                  "file_seconds=0.2 frames=9600"),
              std::string::npos)
        << diagnostics[0];
}

TEST_F(StreamMicrophoneBackendTest, StartFailuresNameTheirCause) {
    struct Case {
        const char* name;
        std::optional<std::string> device;
        std::function<void(platform::testing::FakeAudioCapture&,
                           platform::testing::FaultyAudioFiles&)>
            setUp;
        std::string message;
        Reason reason;
    };
    const std::vector<Case> cases = {
        {"unknown device, no fallback",
         "gone",
         {},
         "it is disconnected or no longer available",
         Reason::microphoneDeviceMissing},
        {"no default device", std::nullopt,
         [](auto& capture, auto&) { capture.defaultUID.reset(); },
         "it is disconnected or no longer available", Reason::microphoneDeviceMissing},
        {"server refuses the stream", "mic-a",
         [](auto& capture, auto&) { capture.refuseOpenWith = 2; }, "Access denied",
         Reason::microphoneInputFailed},
        {"server changes the format", "mic-a",
         [](auto& capture, auto&) {
             capture.deliveredFormat = platform::AudioStreamFormat{44100, 1};
         },
         "the capture output did not accept the PCM format", Reason::audioFormatInvalid},
        {"file cannot be created", "mic-a", [](auto&, auto& files) { files.failCreate = true; },
         "the audio file output was rejected: Input/output error (injected create failure)",
         Reason::microphoneFileOutputRejected},
    };
    for (const Case& c : cases) {
        platform::testing::FakeAudioCapture freshCapture;
        freshCapture.sources = capture.sources;
        freshCapture.defaultUID = capture.defaultUID;
        platform::testing::FaultyAudioFiles freshFiles;
        if (c.setUp) {
            c.setUp(freshCapture, freshFiles);
        }
        auto backend = StreamMicrophoneBackend::make({.capture = &freshCapture,
                                                      .files = &freshFiles,
                                                      .clock = &clock,
                                                      .timerExecutor = &sharedThreadPool()});
        const fs::path file = folder.path() / "refused.caf";
        auto error = vellErrorOf(spawn(sharedThreadPool(), backend->start(file, c.device, 8)));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCase(), VellError::Case::microphoneUnavailable) << c.name;
        EXPECT_EQ(error->detail(), c.message) << c.name;
        ASSERT_TRUE(error->cause()) << c.name;
        EXPECT_EQ(error->cause()->reason(), c.reason) << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name;
        shutDown(*backend); // before this case's sound server goes
    }
}

TEST_F(StreamMicrophoneBackendTest, TheStartupLimitWinsOverALateStart) {
    auto backend = makeBackend();
    const fs::path file = folder.path() / "late.caf";
    auto started = spawn(sharedThreadPool(), backend->start(file, std::nullopt, 8.9));
    auto stream = awaitStream();
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
    clock.advance(8.9);
    auto error = vellErrorOf(started);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->detail(), "startup exceeded 8 seconds");
    EXPECT_EQ(error->cause()->reason(), Reason::microphoneStartupTimeout);
    EXPECT_TRUE(eventually([&] { return stream->isStopped() && !fs::exists(file); }));
    stream->start(); // too late: nothing runs
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(StreamMicrophoneBackendTest, ServerEventsInAnyOrderEndCleanly) {
    // The stream ends before it reported recording.
    {
        auto backend = makeBackend();
        const fs::path file = folder.path() / "early-end.caf";
        auto started = spawn(sharedThreadPool(), backend->start(file, "mic-a", 8));
        auto stream = awaitStream(1);
        stream->end("Connection terminated");
        ASSERT_TRUE(finishes(started));
        try {
            blockingWait(started);
            ADD_FAILURE() << "the start succeeded";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Connection terminated");
        }
        EXPECT_FALSE(fs::exists(file));
    }
    // Samples arrive before the start is reported; they are recorded.
    {
        auto backend = makeBackend();
        const fs::path file = folder.path() / "early-samples.caf";
        auto started = spawn(sharedThreadPool(), backend->start(file, "mic-a", 8));
        auto stream = awaitStream(2);
        play(*stream, 4800);
        stream->start();
        waitFor(started);
        play(*stream, 4800);
        EXPECT_DOUBLE_EQ(waitFor(spawn(sharedThreadPool(), backend->stop())), 0.2);
    }
    // Cancelled while starting: the start ends as cancelled and a later "started" does nothing.
    {
        auto backend = makeBackend();
        const fs::path file = folder.path() / "cancelled.caf";
        auto started = spawn(sharedThreadPool(), backend->start(file, "mic-a", 8));
        auto stream = awaitStream(3);
        backend->cancel();
        EXPECT_TRUE(finishes(started));
        EXPECT_THROW(blockingWait(started), CancellationError);
        stream->start();
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(StreamMicrophoneBackendTest, AWriteFailureWhileRecordingIsReportedByStop) {
    auto backend = makeBackend();
    const fs::path file = folder.path() / "failing.caf";
    auto started = spawn(sharedThreadPool(), backend->start(file, "mic-a", 8));
    auto stream = awaitStream();
    stream->start();
    waitFor(started);
    files.failWriteNumber = 3;
    for (int i = 0; i < 5; ++i) {
        play(*stream, 480);
    }
    EXPECT_TRUE(capture.changes().waitUntil([&] { return stream->isStopped(); }));
    auto error = vellErrorOf(spawn(sharedThreadPool(), backend->stop()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), VellError::Case::storageFailure);
    EXPECT_EQ(error->detail(), "Input/output error (injected write failure)");
    EXPECT_EQ(error->cause()->reason(), Reason::audioWriteFailed);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(StreamMicrophoneBackendTest, StopWithoutAStartIsNoActiveRecording) {
    auto backend = makeBackend();
    auto error = vellErrorOf(spawn(sharedThreadPool(), backend->stop()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), VellError::Case::noActiveRecording);
}

TEST_F(StreamMicrophoneBackendTest, ReleaseBoundaryWaitsForAFrameAfterTheCall) {
    auto backend = makeBackend();
    std::atomic<int> frames{0};
    backend->setSampleHandler([&](const CapturedPCMFrame&) { ++frames; });
    auto started = spawn(sharedThreadPool(), backend->start(folder.path() / "f.caf", "mic-a", 8));
    auto stream = awaitStream();
    stream->start();
    waitFor(started);

    // A settled start leaves no timer behind; each wait has one until it is settled.
    EXPECT_TRUE(eventually([&] { return clock.sleeperCount() == 0; }));
    auto first = spawn(sharedThreadPool(), backend->waitForReleaseBoundary(0.25));
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
    auto second = vellErrorOf(spawn(sharedThreadPool(), backend->waitForReleaseBoundary(0.25)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->detail(), "The microphone release boundary is already being finalized.");
    EXPECT_FALSE(first.isDone());
    play(*stream, 480);
    waitFor(first);
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(eventually([&] { return clock.sleeperCount() == 0; }));

    auto timedOut = spawn(sharedThreadPool(), backend->waitForReleaseBoundary(0.25));
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
    clock.advance(0.25);
    auto error = vellErrorOf(timedOut);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->detail(),
              "The microphone did not deliver the release-boundary audio in time.");
    EXPECT_EQ(error->cause()->reason(), Reason::checkpointBoundaryTimeout);
    waitFor(spawn(sharedThreadPool(), backend->stop()));
}

TEST(MicrophoneLevel, MapsDecibelsOntoTheMeter) {
    struct Case {
        double average, peak;
        float expected;
    };
    for (const Case& c : {Case{-20, -30, 0.7387f}, Case{-50, -60, 0}, Case{-80, -80, 0},
                          Case{-8, -20, 1}, Case{-5, -5, 1}, Case{-30, -10, 0.8704f},
                          // Clipping input reads as full level, not as silence.
                          Case{0, 0, 1}, Case{-0.5, 3, 1}, Case{std::nan(""), std::nan(""), 0}}) {
        EXPECT_NEAR(StreamMicrophoneBackend::normalizedLevel(c.average, c.peak), c.expected, 1e-3)
            << c.average << " " << c.peak;
    }
}

} // namespace
} // namespace vell::testing
