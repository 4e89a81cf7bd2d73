#pragma once

// One recognition configuration of a Qwen engine: the language and the dictionary prompt chosen
// when the session was prepared, and the two kinds of request. Whole recordings are decoded 14 s
// at a time with 0.2 s of overlap, each chunk is recognised on its own and the texts are joined
// with the words repeated at the seams removed. A meeting window must fit one recognition pass.
//
// Threading: an actor. The read-only members never change and may be read from any thread; the
// two requests run on the session's serial executor and call the engine for every pass.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"
#include "VellQwenASR/Catalog/QwenASRLanguage.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vell {

class QwenASREngine;

class QwenASRSession final : public ASRTranscriptionSession {
public:
    QwenASRSession(ASRModelDescriptor descriptor, VocabularyPlan vocabularyPlan,
                   std::shared_ptr<QwenASREngine> engine, QwenASRLanguage language,
                   std::optional<std::string> context, VocabularyApplicationState vocabularyState);

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const VocabularyPlan& vocabularyPlan() const override { return vocabularyPlan_; }
    bool vocabularyPreparationFailed() const override { return false; }
    // 10 s of content with 2 s of context on each side; previews every 8 s (large model) or 6 s.
    MeetingRecognitionPolicy meetingPolicy() const override;

    // One live meeting window in one pass. Throws VellError: modelUnavailable with "The speech
    // request exceeds the model's audio window." for a window that decodes to nothing or to more
    // than the model's request limit, emptyTranscript when nothing was recognised.
    Task<TranscriptArtifact>
    transcribeMeetingWindow(CapturedAudioArtifact audio,
                            ModelPreparationProgressHandler progress) override;
    // A whole recording, chunk by chunk. Throws the reader's errors, VellError (emptyTranscript)
    // when nothing was recognised, the engine's errors and CancellationError.
    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler progress) override;

    QwenASRLanguage language() const { return language_; }
    const std::optional<std::string>& context() const { return context_; }
    VocabularyApplicationState vocabularyState() const { return vocabularyState_; }

private:
    TranscriptArtifact result(const CapturedAudioArtifact& audio, std::string text,
                              std::vector<TranscriptSegment> segments, double processingDuration,
                              bool complete, const char* adapterVersion) const;

    const ASRModelDescriptor descriptor_;
    const VocabularyPlan vocabularyPlan_;
    const std::shared_ptr<QwenASREngine> engine_;
    const QwenASRLanguage language_;
    const std::optional<std::string> context_;
    const VocabularyApplicationState vocabularyState_;
    SerialExecutor executor_;
};

} // namespace vell
