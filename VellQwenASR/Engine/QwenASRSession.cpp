#include "VellQwenASR/Engine/QwenASRSession.hpp"

#include "VellAudio/Speech/LocalSpeechAudioChunkReader.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/AudioChunkPlanner.hpp"
#include "VellCore/Dictation/RecognitionTuning.hpp"
#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellQwenASR/Engine/QwenASREngine.hpp"

namespace vell {

namespace {

constexpr double rate = static_cast<double>(QwenASREngine::sampleRate);

std::string trimmed(std::string_view text) {
    return std::string(text::trimmingWhitespacesAndNewlines(text));
}

VellError windowExceeded() {
    return VellError::modelUnavailable(
        "The speech request exceeds the model's audio window.",
        DiagnosticCause::plain(DiagnosticCause::Reason::modelAudioWindowExceeded));
}

std::filesystem::path filePath(const CapturedAudioArtifact& audio) {
    return audio.fileURL.path();
}

// The one chunk of a meeting window, or nullopt when the file holds no audio at all.
std::optional<DecodedSpeechChunk> firstChunk(LocalSpeechAudioChunkReader& reader) {
    std::optional<DecodedSpeechChunk> first = reader.nextChunk();
    if (!first)
        return std::nullopt;
    if (reader.nextChunk())
        throw windowExceeded();
    return first;
}

} // namespace

QwenASRSession::QwenASRSession(ASRModelDescriptor descriptor, VocabularyPlan vocabularyPlan,
                               std::shared_ptr<QwenASREngine> engine, QwenASRLanguage language,
                               std::optional<std::string> context,
                               VocabularyApplicationState vocabularyState)
    : descriptor_(std::move(descriptor)), vocabularyPlan_(std::move(vocabularyPlan)),
      engine_(std::move(engine)), language_(language), context_(std::move(context)),
      vocabularyState_(vocabularyState) {}

MeetingRecognitionPolicy QwenASRSession::meetingPolicy() const {
    MeetingRecognitionPolicy policy;
    policy.contentDuration = 10;
    policy.leftContext = 2;
    policy.rightContext = 2;
    policy.previewInterval = engine_->isLarge() ? 8.0 : 6.0;
    policy.endpointPadding = 0.2;
    policy.timing = TranscriptTimingPrecision::segment;
    return policy;
}

Task<TranscriptArtifact> QwenASRSession::transcribe(CapturedAudioArtifact audio,
                                                    ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    checkCancellation();
    const auto policy = AudioChunkPlanner::Policy::seconds(QwenASREngine::chunkSeconds,
                                                           QwenASREngine::chunkOverlapSeconds,
                                                           QwenASREngine::chunkSearchSeconds, rate);
    LocalSpeechAudioChunkReader reader(filePath(audio), policy, engine_->audioFiles());
    if (progress) {
        ModelPreparationProgress transcribing;
        transcribing.phase = ModelPreparationPhase::warming;
        transcribing.message = "Transcribing on this Mac";
        progress(transcribing);
    }

    const SystemClock clock;
    const double start = clock.now();
    TranscriptChunkJoiner::Accumulator joined(QwenASREngine::seamOverlapWords);
    std::vector<TranscriptSegment> segments;
    bool allComplete = true;
    while (true) {
        std::optional<DecodedSpeechChunk> chunk = reader.nextChunk();
        if (!chunk)
            break;
        checkCancellation();
        const std::int64_t contentStart = chunk->contentStartSample();
        const std::int64_t end = chunk->endSample();
        const QwenASREngine::PassResult pass =
            co_await engine_->transcribe(std::move(chunk->samples), language_, context_);
        allComplete = allComplete && pass.complete;
        std::string piece =
            trimmed(joined.removingRepeatedPrefix(pass.text, QwenASREngine::seamOverlapCharacters));
        if (piece.empty())
            continue;
        joined.append(piece);
        segments.push_back(TranscriptSegment::make(std::nullopt, piece,
                                                   static_cast<double>(contentStart) / rate,
                                                   static_cast<double>(end) / rate, std::nullopt));
    }

    std::string text = trimmed(joined.text());
    if (text.empty())
        throw VellError::emptyTranscript();
    co_return result(audio, std::move(text), std::move(segments), clock.now() - start, allComplete,
                     QwenASREngine::adapterVersion);
}

Task<TranscriptArtifact> QwenASRSession::transcribeMeetingWindow(CapturedAudioArtifact audio,
                                                                 ModelPreparationProgressHandler) {
    co_await resumeOn(executor_);
    const double bound = RecognitionTuning::boundedRequestDuration(
        descriptor_.id, QwenASREngine::declaredRequestSeconds);
    const auto policy = AudioChunkPlanner::Policy::seconds(bound, 0, 0, rate);
    std::optional<DecodedSpeechChunk> chunk;
    try {
        LocalSpeechAudioChunkReader reader(filePath(audio), policy, engine_->audioFiles());
        chunk = firstChunk(reader);
    } catch (const VellError& error) {
        // A file without audio frames is an empty window, not a failed recognition.
        if (error.errorCase() != VellError::Case::emptyTranscript)
            throw;
    }
    if (!chunk || chunk->samples.empty())
        throw windowExceeded();

    const SystemClock clock;
    const double start = clock.now();
    const QwenASREngine::PassResult pass =
        co_await engine_->transcribe(std::move(chunk->samples), language_, context_);
    std::string text = trimmed(pass.text);
    if (text.empty())
        throw VellError::emptyTranscript();
    std::vector<TranscriptSegment> segments = {
        TranscriptSegment::make(std::nullopt, text, 0, audio.duration, std::nullopt)};
    co_return result(audio, std::move(text), std::move(segments), clock.now() - start,
                     pass.complete, QwenASREngine::meetingAdapterVersion);
}

TranscriptArtifact QwenASRSession::result(const CapturedAudioArtifact& audio, std::string text,
                                          std::vector<TranscriptSegment> segments,
                                          double processingDuration, bool complete,
                                          const char* adapterVersion) const {
    VocabularyApplication application;
    application.plan = vocabularyPlan_;
    application.state = vocabularyState_;
    return TranscriptArtifact::make(
        ArtifactID{UUID::random()}, audio.sessionID, audio.id, std::nullopt, std::move(text),
        std::nullopt, audio.duration, processingDuration, processingDuration, {},
        std::move(segments), descriptor_.id, adapterVersion, std::vector<std::string>{},
        std::move(application),
        complete ? TranscriptCompletionReason::endOfInput : TranscriptCompletionReason::outputLimit,
        ArtifactCommitState::committed, Date::now());
}

} // namespace vell
