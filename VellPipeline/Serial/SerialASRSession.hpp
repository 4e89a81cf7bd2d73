#pragma once

// A recognition session shared by several callers (progressive recognition while the user
// speaks, the pipeline at release) that runs their recognition requests on the wrapped session
// strictly one at a time, in the order the requests reached the wrapper. A request starts only
// after every request accepted before it has ended, successfully or not. Everything else of the
// wrapped session passes through unchanged.
//
// Threading: an actor. The four descriptive members are copies read once at construction and
// may be read from any thread. The recognitions themselves run on the shared pool, outside the
// actor, so new requests are accepted while one runs.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace vell {

class SerialASRSession final : public ASRTranscriptionSession {
public:
    explicit SerialASRSession(std::shared_ptr<ASRTranscriptionSession> base);

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const VocabularyPlan& vocabularyPlan() const override { return vocabularyPlan_; }
    bool vocabularyPreparationFailed() const override { return vocabularyPreparationFailed_; }
    MeetingRecognitionPolicy meetingPolicy() const override { return meetingPolicy_; }

    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler progress) override;
    Task<TranscriptArtifact>
    transcribeMeetingWindow(CapturedAudioArtifact audio,
                            ModelPreparationProgressHandler progress) override;

    // For tests: the number of requests accepted so far, and whether a request is still
    // outstanding. Read on the actor.
    Task<std::int64_t> acceptedCount();
    Task<bool> hasTail();

private:
    Task<TranscriptArtifact> run(CapturedAudioArtifact audio, bool window,
                                 ModelPreparationProgressHandler progress);

    const ASRModelDescriptor descriptor_;
    const VocabularyPlan vocabularyPlan_;
    const bool vocabularyPreparationFailed_;
    const MeetingRecognitionPolicy meetingPolicy_;
    const std::shared_ptr<ASRTranscriptionSession> base_;
    // Ends when every request accepted so far has ended; absent while idle.
    std::optional<TaskHandle<void>> tail_;
    std::int64_t generation_ = 0;
    SerialExecutor executor_;
};

} // namespace vell
