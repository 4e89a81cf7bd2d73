#pragma once

// One recognition session of a Parakeet model: it recognises a recorded file with the
// session's recogniser and applies the user's dictionary by the road the engine prepared —
// inside the decoder (phrase boosting), through the auxiliary CTC model and the candidate
// arbitrator, or not at all — and writes a full account of it into the transcript. Dictionary
// trouble never fails a transcription; only the recognition pass itself or cancellation do.
// Calls are not queued: callers that need one at a time wrap the session.
//
// Threading: an actor; the read-only members may be read from any thread.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"
#include "VellLocalASR/Parakeet/ParakeetVocabulary.hpp"

#include <functional>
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

// What the session runs on; everything referenced outlives the session.
struct ParakeetSessionEnvironment {
    platform::SpeechEngine* speech = nullptr; // resampling for the auxiliary road
    Executor* target = nullptr;               // under the session's serial executor
    const Clock* clock = nullptr;             // processing and road timings
    std::function<Date()> wallTime = [] { return Date::now(); };
};

class ParakeetSession final : public ASRTranscriptionSession {
public:
    static constexpr double auxiliaryRoadLimitSeconds = 300;

    struct TimedCTCResult {
        AuxiliaryCTCInferenceResult value;
        double wallDuration = 0;
    };

    ParakeetSession(ParakeetSessionSetup setup, ParakeetSessionEnvironment environment);

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return setup_.descriptor; }
    const VocabularyPlan& vocabularyPlan() const override { return setup_.plan; }
    bool vocabularyPreparationFailed() const override { return setup_.vocabularyPreparationFailed; }
    MeetingRecognitionPolicy meetingPolicy() const override { return setup_.meetingPolicy; }
    const ParakeetSessionSetup& setup() const { return setup_; }

    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler progress) override;
    Task<TranscriptArtifact>
    transcribeMeetingWindow(CapturedAudioArtifact audio,
                            ModelPreparationProgressHandler progress) override;

    // Resamples the file to 16 kHz mono and runs the CTC model over it.
    static Task<TimedCTCResult>
    runCTC(std::shared_ptr<const PreparedAuxiliaryVocabulary> vocabulary,
           std::filesystem::path audio, platform::SpeechEngine& speech, const Clock& clock);

private:
    struct RoadOutcome;
    // Holds only its arguments, so a child pass may outlive the session.
    static Task<platform::RecognitionResult>
    primaryPass(std::shared_ptr<platform::ParakeetRecognizer> recognizer,
                std::optional<platform::SpeechLanguage> language, std::filesystem::path file,
                std::shared_ptr<platform::PhraseBoostingContext> boosting);
    Task<platform::RecognitionResult>
    primaryPass(std::filesystem::path file,
                std::shared_ptr<platform::PhraseBoostingContext> boosting) {
        return primaryPass(setup_.manager, setup_.languageHint, std::move(file),
                           std::move(boosting));
    }
    Task<RoadOutcome> decoderRoad(const CapturedAudioArtifact& audio,
                                  std::shared_ptr<platform::PhraseBoostingContext> context);
    Task<RoadOutcome> auxiliaryRoad(const CapturedAudioArtifact& audio,
                                    std::shared_ptr<const PreparedAuxiliaryVocabulary> vocabulary);
    TranscriptArtifact build(const CapturedAudioArtifact& audio, double started,
                             const platform::RecognitionResult& primary, std::string text,
                             VocabularyApplication application) const;
    VocabularyApplication account(VocabularyApplicationState state, std::string message,
                                  VocabularyTiming timing) const;

    ParakeetSessionSetup setup_;
    ParakeetSessionEnvironment environment_;
    SerialExecutor executor_;
};

} // namespace vell
