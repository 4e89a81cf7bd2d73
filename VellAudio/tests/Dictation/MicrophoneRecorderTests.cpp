#include "VellAudio/Dictation/MicrophoneRecorder.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <fstream>

namespace vell::testing {
namespace {

// The recorder on the real backend and a scripted sound server; a serial executor plays the
// main thread, and every call to the recorder is made on it.
class MicrophoneRecorderTest : public BackendFixture {
protected:
    MicrophoneRecorderTest()
        : recorder(
              folder.path() / "Recordings", 8, [this] { return makeBackend(); },
              [this] { return permission; }, files) {}

    template <class T> TaskHandle<T> onMain(Task<T> task) { return spawn(main, std::move(task)); }
    void onMainSync(std::function<void()> job) {
        blockingWait(spawn(main, [job]() -> Task<void> {
            job();
            co_return;
        }));
    }
    template <class T> VellError::Case failureOf(const TaskHandle<T>& handle) {
        try {
            (void)waitFor(handle);
        } catch (const VellError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "no VellError";
        return VellError::Case::emptyTranscript;
    }

    // Starts a recording and lets the server report it running.
    SessionID startRecording(bool checkpoint, MicrophoneRecorder::SampleHandler handler = {}) {
        auto started = onMain(recorder.start(std::nullopt, handler, checkpoint));
        auto stream = awaitStream(++streamCount);
        stream->start();
        return waitFor(started);
    }

    SerialExecutor main;
    MicrophonePermissionState permission = MicrophonePermissionState::authorized;
    MicrophoneRecorder recorder;
    std::size_t streamCount = 0;
};

TEST_F(MicrophoneRecorderTest, RecordsCheckpointsAndPromotesOneSession) {
    std::atomic<int> frames{0};
    Signal delivered;
    const SessionID session = startRecording(true, [&](const CapturedPCMFrame&) {
        ++frames;
        delivered.notify();
    });
    auto stream = capture.lastStream();
    std::shared_ptr<DictationCheckpointWriter> writer;
    onMainSync([&] {
        writer =
            std::get<MicrophoneRecorder::Recording>(recorder.state()).recording.checkpointWriter;
    });
    ASSERT_TRUE(writer);
    // Paced as a live source is: the writer never falls 8 frames behind.
    for (int i = 1; i <= 10; ++i) {
        play(*stream, 960);
        ASSERT_TRUE(eventually([&] { return frames == i && writer->pendingSubmissions() == 0; }));
    }
    auto checkpointing = onMain(recorder.checkpointForSpeculativeTranscription());
    // The release boundary's time limit; the settled start left none behind.
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
    play(*stream, 960); // the release-boundary frame
    const CapturedAudioArtifact checkpoint = waitFor(checkpointing);
    EXPECT_EQ(checkpoint.sessionID, session);
    EXPECT_NEAR(checkpoint.duration, 0.22, 1e-9);
    play(*stream, 960);
    ASSERT_TRUE(delivered.waitUntil([&] { return frames == 12; }));

    const CapturedAudioArtifact recording = waitFor(onMain(recorder.stop()));
    EXPECT_EQ(recording.sessionID, session);
    EXPECT_NEAR(recording.duration, 0.24, 1e-9);
    EXPECT_EQ(recording.sampleRate, 48000);
    EXPECT_EQ(recording.channelCount, 1);
    const std::string lower = session.rawValue.description();
    EXPECT_EQ(fs::path(recording.fileURL.path()).filename(), lower + ".caf");
    EXPECT_EQ(fs::path(checkpoint.fileURL.path()).filename().string().substr(0, 36), lower);

    auto mismatched = checkpoint;
    mismatched.sessionID = SessionID::random();
    struct Case {
        CapturedAudioArtifact checkpoint, recording;
        const char* message;
    };
    for (const Case& c :
         {Case{mismatched, recording,
               "Vell One could not save its local data: The release checkpoint does not belong "
               "to the finalized recording."},
          Case{recording, recording,
               "Vell One could not save its local data: The release checkpoint cannot replace "
               "itself."}}) {
        try {
            recorder.promoteCheckpoint(c.checkpoint, c.recording);
            ADD_FAILURE() << c.message;
        } catch (const VellError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    const auto promoted = recorder.promoteCheckpoint(checkpoint, recording);
    EXPECT_EQ(promoted.id, checkpoint.id);
    EXPECT_EQ(promoted.fileURL, recording.fileURL);
    EXPECT_FALSE(fs::exists(checkpoint.fileURL.path()));
    EXPECT_EQ(readFile(recording.fileURL.path()).size(), 10560u);
}

TEST_F(MicrophoneRecorderTest, RefusesToStartWithoutPermissionOrWhileBusy) {
    for (auto state : {MicrophonePermissionState::notDetermined, MicrophonePermissionState::denied,
                       MicrophonePermissionState::restricted}) {
        permission = state;
        EXPECT_EQ(failureOf(onMain(recorder.start(std::nullopt, {}, false))),
                  VellError::Case::microphonePermissionDenied);
        EXPECT_FALSE(fs::exists(folder.path() / "Recordings"));
        EXPECT_TRUE(capture.streams().empty());
    }
    permission = MicrophonePermissionState::authorized;
    auto first = onMain(recorder.start(std::nullopt, {}, false));
    awaitStream(1);
    EXPECT_EQ(failureOf(onMain(recorder.start(std::nullopt, {}, false))),
              VellError::Case::recordingAlreadyActive);
    // Stop while starting is refused; the start goes on and can be stopped afterwards.
    EXPECT_EQ(failureOf(onMain(recorder.stop())), VellError::Case::noActiveRecording);
    capture.lastStream()->start();
    waitFor(first);
    play(*capture.lastStream(), 48000);
    EXPECT_NEAR(waitFor(onMain(recorder.stop())).duration, 1.0, 1e-9);
}

TEST_F(MicrophoneRecorderTest, StopInEveryState) {
    // Idle.
    EXPECT_EQ(failureOf(onMain(recorder.stop())), VellError::Case::noActiveRecording);
    // Too short: 0.17 s gives no artifact and no file.
    startRecording(false);
    play(*capture.lastStream(), 8160);
    EXPECT_EQ(failureOf(onMain(recorder.stop())), VellError::Case::recordingTooShort);
    EXPECT_TRUE(fs::is_empty(folder.path() / "Recordings"));
    // Exactly 0.18 s is long enough.
    startRecording(false);
    play(*capture.lastStream(), 8640);
    EXPECT_DOUBLE_EQ(waitFor(onMain(recorder.stop())).duration, 0.18);
    // Cancelled while starting: the start ends as cancelled, nothing is left, a new one works.
    auto cancelledStart = onMain(recorder.start(std::nullopt, {}, true));
    awaitStream(++streamCount);
    onMainSync([&] { recorder.cancel(); });
    EXPECT_TRUE(finishes(cancelledStart));
    EXPECT_THROW(blockingWait(cancelledStart), CancellationError);
    onMainSync(
        [&] { EXPECT_TRUE(std::holds_alternative<MicrophoneRecorder::Idle>(recorder.state())); });
    // The write failure of a recording surfaces at stop, and the recorder is idle again.
    startRecording(false);
    files.writes = 0;
    files.failWriteNumber = 1;
    play(*capture.lastStream(), 4800);
    ASSERT_TRUE(capture.changes().waitUntil([&] { return capture.lastStream()->isStopped(); }));
    EXPECT_EQ(failureOf(onMain(recorder.stop())), VellError::Case::storageFailure);
    files.failWriteNumber = 0;
    // Level is 0 whenever not recording.
    onMainSync([&] { EXPECT_EQ(recorder.normalizedLevel(), 0.0f); });
    // A checkpoint is refused when the recording was started without one; it goes on.
    startRecording(false);
    try {
        blockingWait(onMain(recorder.checkpointForSpeculativeTranscription()));
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "A rescue checkpoint was not available.");
    }
    onMainSync([&] { EXPECT_TRUE(recorder.isRecording()); });
    onMainSync([&] { recorder.cancel(); });
    EXPECT_TRUE(capture.changes().waitUntil([&] { return capture.lastStream()->isStopped(); }));
}

TEST_F(MicrophoneRecorderTest, TheApplicationsRecorderStartsWithoutOldCheckpoints) {
    const fs::path recordings = folder.path() / "App" / "Recordings";
    fs::create_directories(recordings / ".Rescue");
    std::ofstream(recordings / ".Rescue" / "old.caf") << "x";
    std::ofstream(recordings / "kept.caf") << "x";
    std::vector<std::string> diagnostics;
    auto app = MicrophoneRecorder::makeForApplication(
        recordings, [&](const MicrophoneStopDiagnostic& d) { diagnostics.push_back(d.detail); },
        capture, files, clock, sharedThreadPool());
    EXPECT_FALSE(fs::exists(recordings / ".Rescue"));
    EXPECT_TRUE(fs::exists(recordings / "kept.caf"));
    // It records through the sound server and reports the stop.
    auto started = spawn(main, app->start(std::nullopt, {}, false));
    awaitStream(1)->start();
    waitFor(started);
    play(*capture.lastStream(), 9600);
    EXPECT_DOUBLE_EQ(waitFor(spawn(main, app->stop())).duration, 0.2);
    EXPECT_EQ(diagnostics.size(), 1u);
}

TEST(MicrophonePermission, FollowsThePlatformAndAsksOnlyWhenUndecided) {
    platform::testing::FakeAudioCapture capture;
    struct Case {
        platform::MicrophoneAuthorization platform;
        MicrophonePermissionState state;
        bool granted;
    };
    for (const Case& c :
         {Case{platform::MicrophoneAuthorization::authorized, MicrophonePermissionState::authorized,
               true},
          Case{platform::MicrophoneAuthorization::denied, MicrophonePermissionState::denied, false},
          Case{platform::MicrophoneAuthorization::restricted, MicrophonePermissionState::restricted,
               false},
          Case{platform::MicrophoneAuthorization::notDetermined,
               MicrophonePermissionState::notDetermined, true}}) {
        capture.currentAuthorization = c.platform;
        EXPECT_EQ(MicrophoneRecorder::permissionState(capture), c.state);
        EXPECT_EQ(blockingWait(MicrophoneRecorder::requestPermission(capture)), c.granted);
    }
    EXPECT_EQ(fromRawValue<MicrophonePermissionState>("restricted"),
              MicrophonePermissionState::restricted);
    EXPECT_FALSE(fromRawValue<MicrophonePermissionState>("granted"));
}

} // namespace
} // namespace vell::testing
