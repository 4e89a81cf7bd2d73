#include "VellCore/Protocols/MeetingCapturing.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell::testing {
namespace {

// Supplies only `start`, `stop` and `cancel`; remembers what `start` was given.
class MinimalCapture final : public MeetingCapturing {
public:
    explicit MinimalCapture(Executor& target) : executor_(target) {}
    Executor& executor() override { return executor_; }

    using MeetingCapturing::start;
    Task<SessionID> start(bool includeMicrophone, std::optional<std::string> microphoneDeviceUID,
                          AudioHandler audioHandler, FailureHandler failureHandler,
                          std::optional<MeetingCaptureContext> context) override {
        co_await resumeOn(executor_);
        startedWithMicrophone = includeMicrophone;
        startedDevice = std::move(microphoneDeviceUID);
        hadAudioHandler = static_cast<bool>(audioHandler);
        hadFailureHandler = static_cast<bool>(failureHandler);
        hadContext = context.has_value();
        co_return session;
    }
    Task<MeetingCaptureArtifact> stop() override {
        co_await resumeOn(executor_);
        co_return MeetingCaptureArtifact();
    }
    Task<void> cancel() override { co_await resumeOn(executor_); }

    SessionID session = SessionID::random();
    bool startedWithMicrophone = false;
    std::optional<std::string> startedDevice;
    bool hadAudioHandler = false;
    bool hadFailureHandler = true;
    bool hadContext = true;

private:
    SerialExecutor executor_;
};

TEST(MeetingCapturing, AServiceWithoutSessionStateReportsAndRecoversNothing) {
    ManualExecutor pool;
    MinimalCapture capture(pool);
    EXPECT_EQ(run(pool, capture.sessionStartedAt()), std::nullopt);
    EXPECT_TRUE(run(pool, capture.recoverInterruptedCaptures()).empty());
    const MeetingCaptureRecoveryReport report = run(pool, capture.recoverPendingCaptures());
    EXPECT_TRUE(report.pending.empty());
    EXPECT_EQ(report.failureCount, 0);
}

TEST(MeetingCapturing, PauseAndResumeFailWithTheSameCannotPauseError) {
    ManualExecutor pool;
    MinimalCapture capture(pool);
    for (bool pausing : {true, false}) {
        SCOPED_TRACE(pausing ? "pause" : "resume");
        try {
            run(pool, pausing ? capture.pause() : capture.resume());
            FAIL() << "expected a failure";
        } catch (const VellError& error) {
            EXPECT_EQ(error.errorCase(), VellError::Case::meetingCaptureFailure);
            EXPECT_EQ(error.detail(), "This recording cannot pause.");
            ASSERT_TRUE(error.cause());
            EXPECT_EQ(*error.cause(), DiagnosticCause(DiagnosticCause::Reason::unavailable,
                                                      DiagnosticCause::Domain::none, std::nullopt));
        }
    }
}

TEST(MeetingCapturing, TheShorterStartPassesNoFailureHandlerAndNoContext) {
    ManualExecutor pool;
    MinimalCapture capture(pool);
    const SessionID started =
        run(pool, capture.start(true, std::string("usb-mic"), [](const MeetingAudioFrame&) {}));
    EXPECT_EQ(started, capture.session);
    EXPECT_TRUE(capture.startedWithMicrophone);
    EXPECT_EQ(capture.startedDevice, std::optional<std::string>("usb-mic"));
    EXPECT_TRUE(capture.hadAudioHandler);
    EXPECT_FALSE(capture.hadFailureHandler);
    EXPECT_FALSE(capture.hadContext);
}

} // namespace
} // namespace vell::testing
