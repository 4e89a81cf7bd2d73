#include "VellAudio/Meeting/MicrophoneFileCapture.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

namespace vell::testing {
namespace {

class MicrophoneFileCaptureTest : public BackendFixture {
protected:
    MicrophoneFileCaptureTest()
        : capturing(
              8, [this] { return makeBackend(); }, [this] { return authorized; }) {}

    template <class T> VellError::Case failureOf(Task<T> task) {
        try {
            (void)waitFor(spawn(sharedThreadPool(), std::move(task)));
        } catch (const VellError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "no VellError";
        return VellError::Case::emptyTranscript;
    }
    Date startRecording(const fs::path& file) {
        auto started = spawn(sharedThreadPool(), capturing.start(file, std::nullopt, {}));
        awaitStream(++streams)->start();
        return waitFor(started);
    }

    bool authorized = true;
    MicrophoneFileCapture capturing;
    std::size_t streams = 0;
};

TEST_F(MicrophoneFileCaptureTest, RecordsToTheChosenFileAndReportsIt) {
    const fs::path file = folder.path() / "mic.caf";
    std::atomic<int> frames{0};
    Signal delivered;
    auto started =
        spawn(sharedThreadPool(), capturing.start(file, "mic-b", [&](const CapturedPCMFrame&) {
            ++frames;
            delivered.notify();
        }));
    auto stream = awaitStream(++streams);
    EXPECT_EQ(stream->uid, "mic-b");
    stream->start();
    const Date startedAt = waitFor(started);
    EXPECT_EQ(failureOf(capturing.start(file, std::nullopt, {})),
              VellError::Case::recordingAlreadyActive);
    play(*stream, 24000);
    waitFor(spawn(sharedThreadPool(), capturing.setFileRecordingPaused(true)));
    play(*stream, 24000); // not written while paused, still live
    ASSERT_TRUE(delivered.waitUntil([&] { return frames == 2; }));
    const auto metadata = waitFor(spawn(sharedThreadPool(), capturing.stop()));
    EXPECT_EQ(metadata, (MicrophoneFileCaptureMetadata{startedAt, 0.5, 48000, 1}));
    EXPECT_EQ(readFile(file).size(), 24000u);
}

TEST_F(MicrophoneFileCaptureTest, RefusalsCancellationAndEmptyRecordings) {
    EXPECT_EQ(failureOf(capturing.stop()), VellError::Case::noActiveRecording);
    waitFor(spawn(sharedThreadPool(), capturing.setFileRecordingPaused(true))); // idle: nothing
    authorized = false;
    EXPECT_EQ(failureOf(capturing.start(folder.path() / "x.caf", std::nullopt, {})),
              VellError::Case::microphonePermissionDenied);
    authorized = true;

    const fs::path cancelled = folder.path() / "cancelled.caf";
    auto starting = spawn(sharedThreadPool(), capturing.start(cancelled, std::nullopt, {}));
    auto stream = awaitStream(++streams);
    waitFor(spawn(sharedThreadPool(), capturing.cancel()));
    EXPECT_TRUE(finishes(starting));
    EXPECT_THROW(blockingWait(starting), CancellationError);
    EXPECT_TRUE(eventually([&] { return stream->isStopped() && !fs::exists(cancelled); }));

    // Nothing recorded: the meeting is told no samples arrived.
    startRecording(folder.path() / "empty.caf");
    try {
        waitFor(spawn(sharedThreadPool(), capturing.stop()));
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "No raw microphone samples were received.");
        EXPECT_EQ(error.cause()->reason(), DiagnosticCause::Reason::noFramesReceived);
    }
    // And it can start again.
    startRecording(folder.path() / "again.caf");
    play(*capture.lastStream(), 480);
    EXPECT_DOUBLE_EQ(waitFor(spawn(sharedThreadPool(), capturing.stop())).duration, 0.01);
}

} // namespace
} // namespace vell::testing
