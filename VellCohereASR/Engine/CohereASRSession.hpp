#pragma once

// Recognitions with one configuration (language and dictionary assistance) on the loaded Cohere
// model. `transcribe` decodes a whole recording of any length in overlapping 14-second chunks
// read from the file as it goes and joins their texts; `transcribeMeetingWindow` decodes one
// bounded meeting window in a single request. Each decode holds its own runtime lease, so other
// recognitions and the clean-up model can run between the chunks of a long recording.
//
// Threading: an actor; nothing changes after construction, every call keeps its running values
// locally. The session keeps its model alive even after the engine released its own reference.

#include "VellCohereASR/Catalog/CohereRuntimeAccess.hpp"
#include "VellCohereASR/Engine/CohereTranscribing.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

namespace platform {
class AudioFiles;
}

class CohereASRSession final : public ASRTranscriptionSession {
public:
    static constexpr double sampleRate = 16000;
    static constexpr double chunkSeconds = 14;
    static constexpr double chunkOverlapSeconds = 0.2;
    static constexpr double chunkSearchSeconds = 3;
    static constexpr std::int64_t maximumTokens = 512;
    static constexpr std::int64_t seamOverlapWords = 24;
    static constexpr std::int64_t seamOverlapCharacters = 48;
    static constexpr double declaredRequestSeconds = 14;
    // The most audio one model request takes (the model's own bound, 35 s at 16 kHz).
    static constexpr double modelWindowSeconds = 35;
    static constexpr const char* adapterVersion = "VellCohereASR@3";
    static constexpr const char* meetingAdapterVersion = "VellCohereASR@3+bounded-window";
    static constexpr const char* progressMessage = "Transcribing on this Mac";

    CohereASRSession(std::shared_ptr<CohereTranscribing> model, ASRModelDescriptor descriptor,
                     VocabularyPlan vocabularyPlan, CohereLanguage language,
                     VocabularyApplicationState vocabularyState, CohereRuntimeAccess runtime,
                     platform::AudioFiles& files,
                     std::shared_ptr<const CoherePreparedDictionary> dictionary,
                     std::optional<std::string> dictionaryFailure);

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const VocabularyPlan& vocabularyPlan() const override { return vocabularyPlan_; }
    bool vocabularyPreparationFailed() const override {
        return vocabularyState_ == VocabularyApplicationState::failed;
    }
    // 14 s windows without context, 0.2 s endpoint padding, segment timing.
    MeetingRecognitionPolicy meetingPolicy() const override;
    // One meeting window. Throws VellError: modelUnavailable "The speech request exceeds the
    // model's audio window." for an empty window or one longer than a model request takes,
    // emptyTranscript when nothing was recognised; the model's errors; CancellationError.
    Task<TranscriptArtifact>
    transcribeMeetingWindow(CapturedAudioArtifact audio,
                            ModelPreparationProgressHandler progress) override;
    // A whole recording. Throws the reader's errors, VellError emptyTranscript, the model's
    // errors, CancellationError; nothing partial is returned.
    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler progress) override;

    CohereLanguage language() const { return language_; }
    VocabularyApplicationState vocabularyState() const { return vocabularyState_; }
    const std::shared_ptr<const CoherePreparedDictionary>& dictionary() const {
        return dictionary_;
    }

private:
    struct Running {
        std::optional<std::string> failure;
        bool dictionaryUsed = false;
        double dictionarySeconds = 0;
    };
    Task<CohereDecodeResult>
    transcribeChunk(std::vector<float> samples,
                    std::shared_ptr<const CoherePreparedDictionary> dictionary);
    VocabularyApplication outcome(const Running& running, const std::string& text) const;

    const ASRModelDescriptor descriptor_;
    const VocabularyPlan vocabularyPlan_;
    const std::shared_ptr<CohereTranscribing> model_;
    const CohereLanguage language_;
    const VocabularyApplicationState vocabularyState_;
    const CohereRuntimeAccess runtime_;
    platform::AudioFiles& files_;
    const std::shared_ptr<const CoherePreparedDictionary> dictionary_;
    const std::optional<std::string> dictionaryFailure_;
    SerialExecutor executor_;
};

} // namespace vell
