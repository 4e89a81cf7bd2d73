#pragma once

// One recognition session of a Parakeet model, as the engine hands it over: the recogniser it
// runs on, the vocabulary plan and the prepared vocabulary (or why there is none), the
// language hint and the engine's constants. The session keeps shared references to the
// recogniser and the vocabulary, which stay valid after the engine releases its own.
//
// Threading: an actor; the read-only members may be read from any thread.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"
#include "VellLocalASR/Parakeet/ParakeetVocabulary.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vell {

struct ParakeetSessionSetup {
    ASRModelDescriptor descriptor;
    MeetingRecognitionPolicy meetingPolicy;
    std::string adapterVersion;
    bool turboBiasJointWasDropped = false;
    std::optional<platform::SpeechLanguage> languageHint;
    VocabularyPlan plan;
    std::shared_ptr<platform::ParakeetRecognizer> manager;
    std::optional<PreparedVocabulary> vocabulary;
    VocabularyApplicationState noVocabularyState = VocabularyApplicationState::notRequested;
    bool vocabularyPreparationFailed = false;
    std::optional<std::string> noVocabularyMessage;
    std::optional<std::string> noVocabularyFailedResourceModelID;
};

class ParakeetSession final : public ASRTranscriptionSession {
public:
    explicit ParakeetSession(ParakeetSessionSetup setup);

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return setup_.descriptor; }
    const VocabularyPlan& vocabularyPlan() const override { return setup_.plan; }
    bool vocabularyPreparationFailed() const override { return setup_.vocabularyPreparationFailed; }
    MeetingRecognitionPolicy meetingPolicy() const override { return setup_.meetingPolicy; }
    const ParakeetSessionSetup& setup() const { return setup_; }

    // Recognition through the speech engine is not part of this build: fails with the speech
    // engine's `notInitialized` error, never with a made-up transcript.
    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler progress) override;

private:
    ParakeetSessionSetup setup_;
    SerialExecutor executor_;
};

} // namespace vell
