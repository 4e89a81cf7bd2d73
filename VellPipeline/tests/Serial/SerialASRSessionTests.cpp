#include "VellPipeline/Serial/SerialASRSession.hpp"

#include "VellCore/Foundation/Error.hpp"
#include "VellPipeline/tests/PipelineFakes.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

using testing::audioOf;
using testing::GatedSession;
using testing::transcriptFor;

struct SerialFixture {
    std::shared_ptr<GatedSession> base = std::make_shared<GatedSession>();
    SerialASRSession serial{base};
    SessionID capture{UUID::random()};

    TaskHandle<TranscriptArtifact> request(bool window = false) {
        auto audio = audioOf(capture);
        auto handle =
            spawn(sharedThreadPool(), [this, audio, window]() -> Task<TranscriptArtifact> {
                ModelPreparationProgressHandler ignoreProgress =
                    [](const ModelPreparationProgress&) {};
                if (window) {
                    co_return co_await serial.transcribeMeetingWindow(audio, ignoreProgress);
                }
                co_return co_await serial.transcribe(audio, ignoreProgress);
            });
        return handle;
    }
    // Issues one request and waits until the wrapper has accepted it, so that requests reach
    // the wrapper in the order the test issues them.
    TaskHandle<TranscriptArtifact> accepted(bool window = false) {
        const auto before = blockingWait(serial.acceptedCount());
        auto handle = request(window);
        EXPECT_TRUE(testing::eventually(
            [&] { return handle.isDone() || blockingWait(serial.acceptedCount()) > before; }));
        return handle;
    }
    void answer(std::size_t index, std::string text) {
        const auto call = base->callAt(index);
        call->answer.resolve(transcriptFor(call->audio, std::move(text)));
    }
    void fail(std::size_t index) {
        base->callAt(index)->answer.fail(std::make_exception_ptr(std::runtime_error("decoder")));
    }
};

bool isCancellation(const TaskHandle<TranscriptArtifact>& handle) {
    try {
        handle.result();
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

TEST(SerialASRSession, CopiesTheWrappedSessionsDescriptionAtConstruction) {
    VocabularyPlan plan;
    plan.modelID = "model-b";
    plan.dictionaryRevision = "r9";
    plan.mechanism = VocabularyMechanism::none;
    auto base = std::make_shared<GatedSession>("model-b", plan);
    base->policy.contentDuration = 21;
    SerialASRSession serial(base);
    EXPECT_EQ(serial.descriptor(), base->descriptor());
    EXPECT_EQ(serial.vocabularyPlan(), plan);
    EXPECT_TRUE(serial.vocabularyPreparationFailed());
    EXPECT_EQ(serial.meetingPolicy(), base->meetingPolicy());
}

// Requests run one at a time in arrival order whatever kind they are and however the one before
// them ended; the first starts at once.
TEST(SerialASRSession, RunsRequestsOneAtATimeInArrivalOrder) {
    struct Case {
        std::string name;
        std::vector<bool> windows;
        std::vector<bool> failures;
    };
    const std::vector<Case> cases = {
        {"whole audio, all succeed", {false, false, false}, {false, false, false}},
        {"first fails, the rest still run", {false, false, false}, {true, false, false}},
        {"window and whole audio alternate",
         {true, false, true, false},
         {false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialFixture f;
        std::vector<TaskHandle<TranscriptArtifact>> handles;
        for (bool window : c.windows) {
            handles.push_back(f.accepted(window));
        }
        ASSERT_TRUE(f.base->waitForCalls(1));
        for (std::size_t i = 0; i < c.windows.size(); ++i) {
            // Only request i is in the wrapped session; its successors wait.
            ASSERT_TRUE(f.base->waitForCalls(i + 1));
            EXPECT_EQ(f.base->callCount(), i + 1);
            EXPECT_EQ(f.base->callAt(i)->window, c.windows[i]);
            if (c.failures[i]) {
                f.fail(i);
            } else {
                f.answer(i, "text " + std::to_string(i));
            }
            ASSERT_TRUE(testing::finishes(handles[i]));
        }
        EXPECT_EQ(f.base->maximumActive(), 1);
        for (std::size_t i = 0; i < c.windows.size(); ++i) {
            if (c.failures[i]) {
                EXPECT_THROW(handles[i].result(), std::runtime_error);
            } else {
                EXPECT_EQ(handles[i].result().text, "text " + std::to_string(i));
                EXPECT_EQ(handles[i].result().inputAudioID, f.base->callAt(i)->audio.id);
            }
        }
        EXPECT_FALSE(blockingWait(f.serial.hasTail()));
    }
}

TEST(SerialASRSession, ConcurrentCallersNeverOverlapInTheWrappedSession) {
    SerialFixture f;
    f.base->responder = [](const CapturedAudioArtifact& audio) {
        return transcriptFor(audio, "text of " + audio.id.rawValue.uuidString());
    };
    std::vector<TaskHandle<TranscriptArtifact>> handles;
    for (int i = 0; i < 24; ++i) {
        handles.push_back(f.request(i % 3 == 0));
    }
    for (auto& handle : handles) {
        ASSERT_TRUE(testing::finishes(handle));
    }
    EXPECT_EQ(f.base->maximumActive(), 1);
    EXPECT_EQ(f.base->callCount(), handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto result = handles[i].result();
        EXPECT_EQ(result.text, "text of " + result.inputAudioID.rawValue.uuidString());
    }
    EXPECT_FALSE(blockingWait(f.serial.hasTail()));
}

TEST(SerialASRSession, CancelledWaiterFailsAtOnceWhileItsSuccessorStillWaitsForThePredecessor) {
    SerialFixture f;
    auto a = f.accepted();
    ASSERT_TRUE(f.base->waitForCalls(1));
    auto b = f.accepted();
    auto c = f.accepted();

    b.cancel();
    ASSERT_TRUE(testing::finishes(b));
    EXPECT_TRUE(isCancellation(b));
    EXPECT_FALSE(a.isDone());
    EXPECT_EQ(f.base->callCount(), 1U); // neither B nor C reached the session

    f.answer(0, "a");
    ASSERT_TRUE(f.base->waitForCalls(2));
    EXPECT_EQ(f.base->callAt(1)->audio.sessionID, f.capture);
    f.answer(1, "c");
    ASSERT_TRUE(testing::finishes(c));
    EXPECT_EQ(c.result().text, "c");
    EXPECT_EQ(a.result().text, "a");
    EXPECT_EQ(f.base->callCount(), 2U);
}

TEST(SerialASRSession, NewestRequestCancelledClearsTheQueueSoTheNextStartsAtOnce) {
    SerialFixture f;
    auto a = f.accepted();
    ASSERT_TRUE(f.base->waitForCalls(1));
    auto b = f.accepted();
    b.cancel();
    ASSERT_TRUE(testing::finishes(b));
    EXPECT_TRUE(isCancellation(b));

    auto c = f.accepted();
    ASSERT_TRUE(f.base->waitForCalls(2)); // C runs while A still does
    EXPECT_EQ(f.base->active(), 2);
    f.answer(1, "c");
    f.answer(0, "a");
    ASSERT_TRUE(testing::finishes(a));
    ASSERT_TRUE(testing::finishes(c));
    EXPECT_EQ(c.result().text, "c");
}

TEST(SerialASRSession, CancellingARunningRecognitionCancelsItsWork) {
    SerialFixture f;
    auto a = f.accepted();
    ASSERT_TRUE(f.base->waitForCalls(1));
    a.cancel();
    // The gated session ends its wait with the cancellation of the work task.
    ASSERT_TRUE(testing::finishes(a));
    EXPECT_TRUE(isCancellation(a));
    auto b = f.accepted();
    ASSERT_TRUE(f.base->waitForCalls(2));
    f.answer(1, "b");
    ASSERT_TRUE(testing::finishes(b));
    EXPECT_EQ(b.result().text, "b");
}

TEST(SerialASRSession, RequestFromAnAlreadyCancelledTaskTakesNoPlaceInTheQueue) {
    SerialFixture f;
    auto a = f.accepted();
    ASSERT_TRUE(f.base->waitForCalls(1));
    auto cancelled = CancellationToken::create();
    cancelled.cancel();
    auto audio = audioOf(f.capture);
    auto refused = spawnWith<TranscriptArtifact>(
        sharedThreadPool(),
        [&f, audio]() { return f.serial.transcribe(audio, [](const auto&) {}); }, cancelled);
    ASSERT_TRUE(testing::finishes(refused));
    EXPECT_TRUE(isCancellation(refused));
    EXPECT_EQ(blockingWait(f.serial.acceptedCount()), 1);
    EXPECT_TRUE(blockingWait(f.serial.hasTail()));

    auto b = f.accepted(); // still queued behind A
    EXPECT_EQ(f.base->callCount(), 1U);
    f.answer(0, "a");
    ASSERT_TRUE(f.base->waitForCalls(2));
    f.answer(1, "b");
    ASSERT_TRUE(testing::finishes(b));
    EXPECT_EQ(b.result().text, "b");
}

} // namespace
} // namespace vell
