#include "VellLocalASR/Parakeet/ParakeetSession.hpp"
#include "VellCore/Foundation/Error.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellLocalASR/Vocabulary/VocabularyCandidateArbitrator.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace vell {
namespace {

constexpr const char* stoppedEarlierMessage =
    "Dictionary assistance stopped earlier in this session and is not retried until the next "
    "one. Transcription continued without it.";
constexpr const char* decoderUsedMessage =
    "Dictionary scores participated inside the primary decoder; no second unbiased transcript "
    "was run.";
constexpr const char* decoderStoppedMessage =
    "Decode-time dictionary assistance stopped unexpectedly. The in-progress transcript was "
    "preserved and may contain dictionary-influenced tokens selected before the failure.";
constexpr const char* longRecordingMessage =
    "Dictionary assistance was skipped to keep this long recording memory-bounded.";
constexpr const char* noTokenTimingsMessage =
    "Primary ASR completed without token timings required for acoustic rescoring.";
constexpr const char* noLogProbabilitiesMessage =
    "CTC inference completed without acoustic log probabilities.";
constexpr double rescoringMargin = 0.1;
constexpr float rescoringMinimumSimilarity = 0.55F;

std::string describe(const std::exception_ptr& error) {
    return errorMessage(error);
}

std::vector<TranscriptToken> tokensOf(const platform::RecognitionResult& result) {
    std::vector<TranscriptToken> tokens;
    for (const auto& timing : result.tokenTimings.value_or(std::vector<platform::TokenTiming>{})) {
        tokens.push_back({timing.token, timing.startTime, timing.endTime, timing.confidence});
    }
    return tokens;
}

} // namespace

// What a road ends with: the primary result, the text and the account.
struct ParakeetSession::RoadOutcome {
    platform::RecognitionResult primary;
    std::string text;
    VocabularyApplication application;
};

ParakeetSession::ParakeetSession(ParakeetSessionSetup setup, ParakeetSessionEnvironment environment)
    : setup_(std::move(setup)), environment_(std::move(environment)),
      executor_(*environment_.target) {}

VocabularyApplication ParakeetSession::account(VocabularyApplicationState state,
                                               std::string message, VocabularyTiming timing) const {
    VocabularyApplication application;
    application.plan = setup_.plan;
    application.state = state;
    application.timing = timing;
    application.message = std::move(message);
    return application;
}

Task<platform::RecognitionResult>
ParakeetSession::primaryPass(std::shared_ptr<platform::ParakeetRecognizer> recognizer,
                             std::optional<platform::SpeechLanguage> language,
                             std::filesystem::path file,
                             std::shared_ptr<platform::PhraseBoostingContext> boosting) {
    const std::int64_t layers = co_await recognizer->decoderLayerCount();
    std::shared_ptr<platform::TDTDecoderState> state =
        co_await recognizer->makeDecoderState(layers);
    platform::RecognitionResult result = co_await recognizer->recognize(
        std::move(file), std::move(state), std::move(language), std::move(boosting));
    co_return result;
}

Task<TranscriptArtifact>
ParakeetSession::transcribeMeetingWindow(CapturedAudioArtifact audio,
                                         ModelPreparationProgressHandler progress) {
    TranscriptArtifact transcript = co_await transcribe(std::move(audio), std::move(progress));
    co_return transcript;
}

Task<TranscriptArtifact> ParakeetSession::transcribe(CapturedAudioArtifact audio,
                                                     ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    checkCancellation();
    const double started = environment_.clock->now();
    const std::filesystem::path file(audio.fileURL.path());
    const VocabularyTiming planOnly{setup_.plan.preparationDuration, 0, 0};
    const auto reportRunning = [&] {
        if (progress) {
            progress({std::nullopt, ModelPreparationPhase::warming,
                      "Running " + std::string(displayName(setup_.plan.mechanism))});
        }
    };

    if (!setup_.vocabulary) {
        platform::RecognitionResult primary = co_await primaryPass(file, nullptr);
        VocabularyApplication application;
        application.plan = setup_.plan;
        application.state = setup_.noVocabularyState;
        application.message = setup_.noVocabularyMessage;
        application.failedResourceModelID = setup_.noVocabularyFailedResourceModelID;
        std::string text = primary.text;
        co_return build(audio, started, primary, std::move(text), std::move(application));
    }
    if (setup_.turboBiasJointWasDropped) {
        platform::RecognitionResult primary = co_await primaryPass(file, nullptr);
        std::string text = primary.text;
        co_return build(
            audio, started, primary, std::move(text),
            account(VocabularyApplicationState::failed, stoppedEarlierMessage, planOnly));
    }
    if (const auto* context =
            std::get_if<std::shared_ptr<platform::PhraseBoostingContext>>(&*setup_.vocabulary)) {
        reportRunning();
        RoadOutcome outcome = co_await decoderRoad(audio, *context);
        co_return build(audio, started, outcome.primary, std::move(outcome.text),
                        std::move(outcome.application));
    }
    const auto& auxiliary =
        std::get<std::shared_ptr<const PreparedAuxiliaryVocabulary>>(*setup_.vocabulary);
    // Not a number, or longer than the memory bound: no CTC work.
    if (!(audio.duration <= auxiliaryRoadLimitSeconds)) {
        platform::RecognitionResult primary = co_await primaryPass(file, nullptr);
        std::string text = primary.text;
        co_return build(
            audio, started, primary, std::move(text),
            account(VocabularyApplicationState::failed, longRecordingMessage, planOnly));
    }
    reportRunning();
    RoadOutcome outcome = co_await auxiliaryRoad(audio, auxiliary);
    co_return build(audio, started, outcome.primary, std::move(outcome.text),
                    std::move(outcome.application));
}

Task<ParakeetSession::RoadOutcome>
ParakeetSession::decoderRoad(const CapturedAudioArtifact& audio,
                             std::shared_ptr<platform::PhraseBoostingContext> context) {
    const VocabularyTiming planOnly{setup_.plan.preparationDuration, 0, 0};
    RoadOutcome outcome;
    outcome.primary = co_await primaryPass(std::filesystem::path(audio.fileURL.path()), context);
    outcome.text = outcome.primary.text;
    if (outcome.primary.phraseBoostingFailed.value_or(false)) {
        const std::shared_ptr<platform::ParakeetRecognizer> recognizer = setup_.manager;
        co_await recognizer->unloadPhraseBoostingJoint();
        setup_.turboBiasJointWasDropped = true;
        outcome.application =
            account(VocabularyApplicationState::failed, decoderStoppedMessage, planOnly);
        if (outcome.primary.phraseBoostingFailureReason !=
            platform::PhraseBoostingFailureReason::workspaceUnavailable) {
            outcome.application.failedResourceModelID = setup_.plan.resourceModelID;
        }
        co_return outcome;
    }
    outcome.application =
        account(VocabularyApplicationState::assistanceUsed, decoderUsedMessage, planOnly);
    outcome.application.matchedTerms =
        outcome.primary.boostedPhrases.value_or(std::vector<std::string>{});
    co_return outcome;
}

Task<ParakeetSession::TimedCTCResult>
ParakeetSession::runCTC(std::shared_ptr<const PreparedAuxiliaryVocabulary> vocabulary,
                        std::filesystem::path audio, platform::SpeechEngine& speech,
                        const Clock& clock) {
    const double started = clock.now();
    std::vector<float> samples = co_await speech.resampleFile(std::move(audio));
    TimedCTCResult result;
    if (!samples.empty()) {
        const bool oneWindow =
            static_cast<std::int64_t>(samples.size()) <= vocabulary->inference.maxModelSamples;
        if (oneWindow) {
            result.value =
                co_await vocabulary->inference.logProbabilitiesForWindow(std::move(samples));
        } else {
            result.value =
                co_await vocabulary->inference.logProbabilitiesForChunks(std::move(samples));
        }
    }
    result.wallDuration = clock.now() - started;
    co_return result;
}

Task<ParakeetSession::RoadOutcome>
ParakeetSession::auxiliaryRoad(const CapturedAudioArtifact& audio,
                               std::shared_ptr<const PreparedAuxiliaryVocabulary> vocabulary) {
    const std::filesystem::path file(audio.fileURL.path());
    const CancellationToken parent = currentCancellationToken();
    const auto primaryChild = spawnWith<platform::RecognitionResult>(
        *environment_.target,
        [recognizer = setup_.manager, language = setup_.languageHint, file] {
            return primaryPass(recognizer, language, file, nullptr);
        },
        parent);
    const auto ctcChild = spawnWith<TimedCTCResult>(
        *environment_.target,
        [vocabulary, file, speech = environment_.speech, clock = environment_.clock] {
            return runCTC(vocabulary, file, *speech, *clock);
        },
        parent);

    RoadOutcome outcome;
    std::exception_ptr primaryFailure;
    try {
        outcome.primary = co_await primaryChild.value();
    } catch (...) {
        primaryFailure = std::current_exception();
    }
    if (primaryFailure) {
        ctcChild.cancel();
        try {
            co_await ctcChild.value();
        } catch (...) {
        }
        std::rethrow_exception(primaryFailure);
    }
    outcome.text = outcome.primary.text;
    const double plan = setup_.plan.preparationDuration;

    TimedCTCResult ctc;
    std::exception_ptr ctcFailure;
    try {
        ctc = co_await ctcChild.value();
    } catch (...) {
        ctcFailure = std::current_exception();
    }
    if (ctcFailure) {
        if (isCancellation(ctcFailure)) {
            throw CancellationError();
        }
        outcome.application =
            account(VocabularyApplicationState::failed, describe(ctcFailure), {plan, 0, 0});
        co_return outcome;
    }
    const auto& timings = outcome.primary.tokenTimings;
    if (!timings || timings->empty()) {
        outcome.application =
            account(VocabularyApplicationState::failed, noTokenTimingsMessage, {plan, 0, 0});
        co_return outcome;
    }
    if (ctc.value.logProbs.empty()) {
        outcome.application = account(VocabularyApplicationState::failed, noLogProbabilitiesMessage,
                                      {plan, ctc.wallDuration, 0});
        co_return outcome;
    }

    const double rescoringStarted = environment_.clock->now();
    platform::AcousticEvidence evidence = co_await vocabulary->rescorer->evaluateCandidates(
        outcome.primary.text, *timings, ctc.value.logProbs, ctc.value.frameDuration,
        vocabulary->contextBiasWeight, rescoringMargin, rescoringMinimumSimilarity);
    const std::vector<TranscriptToken> tokens = tokensOf(outcome.primary);
    VocabularyCandidateArbitration arbitration = VocabularyCandidateArbitrator::apply(
        evidence, vocabulary->terms, vocabulary->boostScales, tokens);
    const double rescoring = environment_.clock->now() - rescoringStarted;

    outcome.text = std::move(arbitration.text);
    VocabularyApplication& application = outcome.application;
    application.plan = setup_.plan;
    application.state = arbitration.replacements.empty() ? VocabularyApplicationState::noChange
                                                         : VocabularyApplicationState::applied;
    std::set<std::string> applied;
    for (const auto& replacement : arbitration.replacements) {
        applied.insert(replacement.replacement);
    }
    application.appliedTerms.assign(applied.begin(), applied.end());
    application.timing = {plan, ctc.wallDuration, rescoring};
    application.acousticReplacements = std::move(arbitration.replacements);
    co_return outcome;
}

TranscriptArtifact ParakeetSession::build(const CapturedAudioArtifact& audio, double started,
                                          const platform::RecognitionResult& primary,
                                          std::string text,
                                          VocabularyApplication application) const {
    TranscriptSegment segment;
    segment.unmodifiedText = primary.text;
    segment.text = text;
    segment.startTime = 0;
    segment.endTime = audio.duration;
    segment.confidence = primary.confidence;
    return TranscriptArtifact::make(
        ArtifactID{UUID::random()}, audio.sessionID, audio.id, primary.text, std::move(text),
        primary.confidence, audio.duration, environment_.clock->now() - started,
        primary.processingTime, tokensOf(primary), {std::move(segment)}, setup_.descriptor.id,
        setup_.adapterVersion, std::nullopt, std::move(application), std::nullopt,
        ArtifactCommitState::committed, environment_.wallTime());
}

} // namespace vell
