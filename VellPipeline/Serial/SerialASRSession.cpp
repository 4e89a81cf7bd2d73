#include "VellPipeline/Serial/SerialASRSession.hpp"

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <utility>

namespace vell {

namespace {

// Returns when `predecessor` has ended, or throws CancellationError at once when the waiting
// task is cancelled first. The predecessor's own outcome is not looked at: a request waits for
// the one before it to end, never for it to succeed. When the wait is abandoned the watcher
// stays registered until the predecessor ends and then finds the gate already settled.
Task<void> waitForPredecessor(const TaskHandle<void>& predecessor) {
    OneShot<void> gate;
    predecessor.whenDone([gate] { gate.resolve(); });
    co_await gate.value();
}

} // namespace

SerialASRSession::SerialASRSession(std::shared_ptr<ASRTranscriptionSession> base)
    : descriptor_(base->descriptor()), vocabularyPlan_(base->vocabularyPlan()),
      vocabularyPreparationFailed_(base->vocabularyPreparationFailed()),
      meetingPolicy_(base->meetingPolicy()), base_(std::move(base)), executor_(sharedThreadPool()) {
}

Task<TranscriptArtifact> SerialASRSession::transcribe(CapturedAudioArtifact audio,
                                                      ModelPreparationProgressHandler progress) {
    return run(std::move(audio), false, std::move(progress));
}

Task<TranscriptArtifact>
SerialASRSession::transcribeMeetingWindow(CapturedAudioArtifact audio,
                                          ModelPreparationProgressHandler progress) {
    return run(std::move(audio), true, std::move(progress));
}

Task<std::int64_t> SerialASRSession::acceptedCount() {
    co_await resumeOn(executor_);
    co_return generation_;
}

Task<bool> SerialASRSession::hasTail() {
    co_await resumeOn(executor_);
    co_return tail_.has_value();
}

Task<TranscriptArtifact> SerialASRSession::run(CapturedAudioArtifact audio, bool window,
                                               ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    // A request from a task already cancelled takes no number and queues nothing.
    checkCancellation();

    // From here to storing the tail nothing suspends, so requests chain in the order they
    // entered the actor.
    const std::int64_t number = ++generation_;
    std::optional<TaskHandle<void>> predecessor = tail_;

    auto work =
        spawn(sharedThreadPool(),
              [base = base_, predecessor, audio = std::move(audio), window,
               progress = std::move(progress)]() mutable -> Task<TranscriptArtifact> {
                  if (predecessor) {
                      co_await waitForPredecessor(*predecessor);
                  }
                  if (window) {
                      co_return co_await base->transcribeMeetingWindow(std::move(audio),
                                                                       std::move(progress));
                  }
                  co_return co_await base->transcribe(std::move(audio), std::move(progress));
              });
    // The tail ends when the predecessor and this request's work have both ended, whatever
    // their outcomes; it is never cancelled, so a cancelled request still holds its successors
    // back until the work before it is over.
    auto tail = spawn(sharedThreadPool(), [predecessor, work]() -> Task<void> {
        if (predecessor) {
            co_await predecessor->value();
        }
        try {
            co_await work.value();
        } catch (...) {
            // The tail only marks the end of the work; its outcome belongs to the caller.
        }
    });
    tail_ = std::move(tail);

    detail::Result<TranscriptArtifact> outcome;
    {
        auto registration = onCancel([work] { work.cancel(); });
        try {
            outcome.setValue(co_await work.value());
        } catch (...) {
            outcome.setException(std::current_exception());
        }
    }
    // The newest request's end clears the tail, so the next request starts at once.
    if (generation_ == number) {
        tail_.reset();
    }
    co_return std::move(outcome).get();
}

} // namespace vell
