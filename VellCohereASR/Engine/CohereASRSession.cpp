#include "VellCohereASR/Engine/CohereASRSession.hpp"

#include "VellAudio/Speech/LocalSpeechAudioChunkReader.hpp"
#include "VellCohereRuntime/Fusion/CohereDictionaryFusion.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/AudioChunkPlanner.hpp"
#include "VellCore/Dictation/RecognitionTuning.hpp"
#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>

namespace vell {

namespace {

std::string trimmed(std::string_view text) {
    return std::string(text::trimmingWhitespacesAndNewlines(text));
}

// A recognition error of its own, as the other recognisers report an unusable window.
VellError windowExceeded() {
    return VellError::modelUnavailable(
        "The speech request exceeds the model's audio window.",
        DiagnosticCause::plain(DiagnosticCause::Reason::modelAudioWindowExceeded));
}

void reportTranscribing(const ModelPreparationProgressHandler& progress) {
    if (!progress) {
        return;
    }
    ModelPreparationProgress value;
    value.phase = ModelPreparationPhase::warming;
    value.message = CohereASRSession::progressMessage;
    progress(value);
}

} // namespace

CohereASRSession::CohereASRSession(std::shared_ptr<CohereTranscribing> model,
                                   ASRModelDescriptor descriptor, VocabularyPlan vocabularyPlan,
                                   CohereLanguage language,
                                   VocabularyApplicationState vocabularyState,
                                   CohereRuntimeAccess runtime, platform::AudioFiles& files,
                                   std::shared_ptr<const CoherePreparedDictionary> dictionary,
                                   std::optional<std::string> dictionaryFailure)
    : descriptor_(std::move(descriptor)), vocabularyPlan_(std::move(vocabularyPlan)),
      model_(std::move(model)), language_(language), vocabularyState_(vocabularyState),
      runtime_(std::move(runtime)), files_(files), dictionary_(std::move(dictionary)),
      dictionaryFailure_(std::move(dictionaryFailure)), executor_(blockingWorkPool()) {}

MeetingRecognitionPolicy CohereASRSession::meetingPolicy() const {
    MeetingRecognitionPolicy policy;
    policy.contentDuration = 14;
    policy.leftContext = 0;
    policy.rightContext = 0;
    policy.previewInterval = std::nullopt;
    policy.endpointPadding = 0.2;
    policy.timing = TranscriptTimingPrecision::segment;
    return policy;
}

Task<CohereDecodeResult>
CohereASRSession::transcribeChunk(std::vector<float> samples,
                                  std::shared_ptr<const CoherePreparedDictionary> dictionary) {
    HeldCohereLease lease(co_await runtime_.acquire(), false);
    checkCancellation();
    const CancellationToken token = currentCancellationToken();
    CohereDecodeResult result =
        model_->decode(samples, language_, std::move(dictionary), maximumTokens,
                       [token] { return token.isCancelled(); });
    checkCancellation();
    lease.release(false);
    co_return result;
}

Task<TranscriptArtifact> CohereASRSession::transcribe(CapturedAudioArtifact audio,
                                                      ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    checkCancellation();
    const auto policy = AudioChunkPlanner::Policy::seconds(chunkSeconds, chunkOverlapSeconds,
                                                           chunkSearchSeconds, sampleRate);
    LocalSpeechAudioChunkReader reader(audio.fileURL.path(), policy, files_);
    reportTranscribing(progress);
    const SystemClock clock;
    const double start = clock.now();
    Running running{dictionaryFailure_, false, 0};
    TranscriptChunkJoiner::Accumulator joined(seamOverlapWords);
    std::vector<TranscriptSegment> segments;
    while (std::optional<DecodedSpeechChunk> chunk = reader.nextChunk()) {
        checkCancellation();
        const std::int64_t contentStart = chunk->contentStartSample();
        const std::int64_t end = chunk->endSample();
        // Named first: a conditional's temporary inside a co_await expression is not safe with
        // every compiler.
        std::shared_ptr<const CoherePreparedDictionary> dictionary;
        if (!running.failure) {
            dictionary = dictionary_;
        }
        const CohereDecodeResult result =
            co_await transcribeChunk(std::move(chunk->samples), std::move(dictionary));
        const std::string piece =
            trimmed(joined.removingRepeatedPrefix(result.text, seamOverlapCharacters));
        if (!piece.empty()) {
            joined.append(piece);
            segments.push_back(TranscriptSegment::make(
                piece, piece, static_cast<double>(contentStart) / sampleRate,
                static_cast<double>(end) / sampleRate, std::nullopt));
        }
        if (!running.failure) {
            running.failure = result.dictionaryFailure;
        }
        running.dictionarySeconds += result.dictionaryDuration;
        running.dictionaryUsed = running.dictionaryUsed || result.dictionaryUsed;
    }
    checkCancellation();
    std::string text = joined.text();
    if (text.empty()) {
        throw VellError::emptyTranscript();
    }
    const double elapsed = clock.now() - start;
    VocabularyApplication application = outcome(running, text);
    co_return TranscriptArtifact::make(
        ArtifactID{UUID::random()}, audio.sessionID, audio.id, std::nullopt, std::move(text),
        std::nullopt, audio.duration, elapsed, elapsed, {}, std::move(segments), descriptor_.id,
        adapterVersion, std::vector<std::string>{}, std::move(application), std::nullopt,
        ArtifactCommitState::committed, Date::now());
}

Task<TranscriptArtifact>
CohereASRSession::transcribeMeetingWindow(CapturedAudioArtifact audio,
                                          ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    checkCancellation();
    // The request limit of the tuning table carries reader slack beyond what the model accepts;
    // a window is cut at the smaller of the two so that an over-long one is a window error.
    const double limit =
        std::min(RecognitionTuning::boundedRequestDuration(descriptor_.id, declaredRequestSeconds),
                 modelWindowSeconds);
    const auto policy = AudioChunkPlanner::Policy::seconds(limit, 0, 0, sampleRate);
    std::optional<DecodedSpeechChunk> chunk;
    try {
        LocalSpeechAudioChunkReader reader(audio.fileURL.path(), policy, files_);
        chunk = reader.nextChunk();
        if (chunk && reader.nextChunk()) {
            throw windowExceeded();
        }
    } catch (const VellError& error) {
        // A file without audio frames is an empty window, not a failed recognition.
        if (error.errorCase() != VellError::Case::emptyTranscript) {
            throw;
        }
    }
    if (!chunk || chunk->samples.empty()) {
        throw windowExceeded();
    }
    reportTranscribing(progress);
    const SystemClock clock;
    const double start = clock.now();
    std::shared_ptr<const CoherePreparedDictionary> dictionary;
    if (!dictionaryFailure_) {
        dictionary = dictionary_;
    }
    const CohereDecodeResult result =
        co_await transcribeChunk(std::move(chunk->samples), std::move(dictionary));
    std::string text = trimmed(result.text);
    if (text.empty()) {
        throw VellError::emptyTranscript();
    }
    const double elapsed = clock.now() - start;
    const Running running{dictionaryFailure_ ? dictionaryFailure_ : result.dictionaryFailure,
                          result.dictionaryUsed, result.dictionaryDuration};
    VocabularyApplication application = outcome(running, text);
    std::vector<TranscriptSegment> segments = {
        TranscriptSegment::make(text, text, 0, audio.duration, std::nullopt)};
    co_return TranscriptArtifact::make(
        ArtifactID{UUID::random()}, audio.sessionID, audio.id, std::nullopt, std::move(text),
        std::nullopt, audio.duration, elapsed, elapsed, {}, std::move(segments), descriptor_.id,
        meetingAdapterVersion, std::nullopt, std::move(application),
        TranscriptCompletionReason::endOfInput, ArtifactCommitState::committed, Date::now());
}

VocabularyApplication CohereASRSession::outcome(const Running& running,
                                                const std::string& text) const {
    VocabularyApplication application;
    application.plan = vocabularyPlan_;
    application.state = running.failure          ? VocabularyApplicationState::failed
                        : running.dictionaryUsed ? VocabularyApplicationState::assistanceUsed
                                                 : vocabularyState_;
    application.appliedTerms = {};
    application.matchedTerms =
        running.dictionaryUsed
            ? CoherePreparedDictionary::matchedTerms(
                  dictionary_ ? dictionary_->terms() : std::vector<std::string>{}, text)
            : std::vector<std::string>{};
    application.timing =
        VocabularyTiming{vocabularyPlan_.preparationDuration, running.dictionarySeconds, 0};
    application.message = running.failure;
    return application;
}

} // namespace vell
