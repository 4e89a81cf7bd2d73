#include "VellQwenASR/Engine/QwenASRSession.hpp"

#include "VellAudio/Speech/LocalSpeechAudioChunkReader.hpp"
#include "VellCore/Dictation/AudioChunkPlanner.hpp"
#include "VellQwenASR/tests/Engine/QwenEngineFixture.hpp"
#include "VellQwenRuntime/AudioPreprocessing/WhisperFeatureExtractor.hpp"

#include <algorithm>

namespace vell::testing {
namespace {

using Reason = DiagnosticCause::Reason;

constexpr const char* windowText = "The speech request exceeds the model's audio window.";

class QwenASRSessionTest : public QwenEngineTest {
protected:
    std::shared_ptr<ASRTranscriptionSession> session(const std::shared_ptr<QwenASREngine>& engine) {
        ASRSessionConfiguration configuration(
            VocabularyInputSnapshot::savedDictionaryOnly(DictionarySnapshot::empty()),
            VocabularyPolicy::automatic, DictionaryStrength::balanced(), "English");
        return blockingWait(engine->prepareSession(configuration, {}));
    }

    TranscriptArtifact transcribe(ASRTranscriptionSession& session,
                                  const CapturedAudioArtifact& audio,
                                  ModelPreparationProgressHandler progress = {}) {
        return blockingWait(session.transcribe(audio, std::move(progress)));
    }
    TranscriptArtifact window(ASRTranscriptionSession& session,
                              const CapturedAudioArtifact& audio) {
        return blockingWait(session.transcribeMeetingWindow(audio, {}));
    }
};

// What both kinds of result share.
void expectResultOf(const TranscriptArtifact& result, const CapturedAudioArtifact& audio,
                    const ASRTranscriptionSession& session) {
    EXPECT_NE(result.id, audio.id);
    EXPECT_EQ(result.sessionID, audio.sessionID);
    EXPECT_EQ(result.inputAudioID, audio.id);
    EXPECT_EQ(result.unmodifiedText, result.text);
    EXPECT_EQ(result.confidence, std::nullopt);
    EXPECT_EQ(result.audioDuration, audio.duration);
    EXPECT_GE(result.processingDuration, 0);
    EXPECT_EQ(result.rawASRProcessingDuration, result.processingDuration);
    EXPECT_TRUE(result.tokens.empty());
    EXPECT_EQ(result.modelID, "vell.qwen3-asr-0.6b-mlx-8bit");
    EXPECT_TRUE(result.nativeVocabularyTermsApplied.empty());
    VocabularyApplication application;
    application.plan = session.vocabularyPlan();
    application.state = VocabularyApplicationState::noTerms;
    EXPECT_EQ(result.vocabularyApplication, application);
    EXPECT_EQ(result.commitState, ArtifactCommitState::committed);
}

TEST_F(QwenASRSessionTest, AShortRecordingIsOnePassAndOneSegment) {
    const auto engine = craftedEngine();
    const auto recognition = session(engine);
    const auto audio = audioFile(48000);
    ProgressLog log;
    const TranscriptArtifact result = transcribe(*recognition, audio, log.handler());

    expectResultOf(result, audio, *recognition);
    EXPECT_EQ(result.text, "Hello");
    EXPECT_EQ(result.segments,
              std::vector{TranscriptSegment::make(std::nullopt, "Hello", 0, 3.0, std::nullopt)});
    EXPECT_EQ(result.adapterVersion, "VellQwenASR@3");
    EXPECT_EQ(result.completionReason, TranscriptCompletionReason::endOfInput);
    EXPECT_EQ(log.reports(), std::vector{progress(std::nullopt, ModelPreparationPhase::warming,
                                                  "Transcribing on this Mac")});
}

// 20 s are two chunks. The crafted model says "Hello" for each; the second "Hello" repeats the
// end of the text so far and is dropped at the seam, so only the first chunk has a segment,
// ending where the first chunk ends. Its pass still counts towards completion.
TEST_F(QwenASRSessionTest, ARecordingLongerThanAChunkIsRecognisedChunkByChunk) {
    const auto engine = craftedEngine();
    const auto recognition = session(engine);
    const auto audio = audioFile(320000);
    const TranscriptArtifact result = transcribe(*recognition, audio);

    LocalSpeechAudioChunkReader reader(
        audio.fileURL.path(), AudioChunkPlanner::Policy::seconds(14, 0.2, 3, 16000), *files);
    const auto first = reader.nextChunk();
    const auto second = reader.nextChunk();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(reader.nextChunk());
    EXPECT_LE(first->samples.size(), 224000u);
    EXPECT_EQ(second->contentStartSample(), first->endSample());

    expectResultOf(result, audio, *recognition);
    EXPECT_EQ(result.text, "Hello");
    EXPECT_EQ(result.segments, std::vector{TranscriptSegment::make(
                                   std::nullopt, "Hello", 0,
                                   static_cast<double>(first->endSample()) / 16000, std::nullopt)});
    EXPECT_EQ(result.completionReason, TranscriptCompletionReason::endOfInput);
}

// The listening model answers "Hello" for a long chunk and "world" for a short one, so both
// chunks of 20 s with a pause just before 14 s keep their text: two segments that meet where the
// second chunk's new audio begins.
TEST_F(QwenASRSessionTest, ChunksWithTheirOwnWordsGiveSegmentsThatMeetAtTheSeam) {
    std::vector<float> samples = syntheticAudio(320000);
    std::fill(samples.begin() + 217600, samples.begin() + 222400, 0.0f);
    const auto audio = audioFile("paused", samples);
    LocalSpeechAudioChunkReader reader(
        audio.fileURL.path(), AudioChunkPlanner::Policy::seconds(14, 0.2, 3, 16000), *files);
    const auto first = reader.nextChunk();
    const auto second = reader.nextChunk();
    ASSERT_TRUE(first && second);
    ASSERT_FALSE(reader.nextChunk());
    EXPECT_EQ(second->contentStartSample(), first->endSample());

    // The average the listening layer sees at the end of each chunk's prompt.
    Qwen3Tokenizer tokenizer;
    tokenizer.load(tinyModelFolder(craftedDecoderCheckpoint()) / "vocab.json");
    const auto [before, after] = Qwen3ASRModel::buildPromptTokenIds("en", std::nullopt, &tokenizer);
    const auto text = static_cast<double>(before.size() + after.size());
    const auto ordinary = static_cast<double>(
        std::count_if(before.begin(), before.end(), [](std::int32_t id) { return id != 151645; }) +
        std::count_if(after.begin(), after.end(), [](std::int32_t id) { return id != 151645; }));
    const Qwen3ASRModel shapes(tinyModelEncoderConfig(), tinyModelDecoderConfig());
    const auto average = [&](const DecodedSpeechChunk& chunk) {
        const auto frames =
            WhisperFeatureExtractor::frameCount(static_cast<std::int64_t>(chunk.samples.size()));
        return 8.0 * ordinary /
               (text + static_cast<double>(shapes.audioEncoder->getOutputLength(frames)));
    };
    const double longer = average(*first), shorter = average(*second);
    ASSERT_GT(shorter, 1.3 * longer);
    TemporaryFolder listening;
    writeTinyModelFolder(listening.path(),
                         listeningDecoderCheckpoint(static_cast<float>(1.0 / (longer + shorter))));

    const auto engine = makeEngine(listening.path());
    const auto recognition = session(engine);
    const TranscriptArtifact result = transcribe(*recognition, audio);
    EXPECT_EQ(result.text, "Hello world");
    const std::vector<TranscriptSegment> segments = {
        TranscriptSegment::make(std::nullopt, "Hello", 0,
                                static_cast<double>(first->endSample()) / 16000, std::nullopt),
        TranscriptSegment::make(std::nullopt, "world",
                                static_cast<double>(second->contentStartSample()) / 16000,
                                static_cast<double>(second->endSample()) / 16000, std::nullopt)};
    EXPECT_EQ(result.segments, segments);
    EXPECT_EQ(result.completionReason, TranscriptCompletionReason::endOfInput);
}

// The repeating model never ends its turn: each pass stops at 448 tokens.
TEST_F(QwenASRSessionTest, APassStoppedAtTheTokenLimitMarksTheResult) {
    const auto engine = makeEngine(tinyModelFolder(repeatingDecoderCheckpoint()));
    const auto recognition = session(engine);
    const auto audio = audioFile(8000);
    const TranscriptArtifact whole = transcribe(*recognition, audio);
    EXPECT_EQ(whole.completionReason, TranscriptCompletionReason::outputLimit);
    EXPECT_EQ(whole.text.rfind("HelloHello", 0), 0u); // the text up to the limit is kept
    EXPECT_EQ(window(*recognition, audio).completionReason,
              TranscriptCompletionReason::outputLimit);
}

// No audio at all, or too little for one feature frame (under 160 samples): nothing to say.
TEST_F(QwenASRSessionTest, ARecordingWithoutSpeechHasNoTranscript) {
    const auto engine = craftedEngine();
    const auto recognition = session(engine);
    for (const std::int64_t samples : {0, 100}) {
        SCOPED_TRACE(samples);
        const VellError error = vellErrorOf([&] { transcribe(*recognition, audioFile(samples)); });
        EXPECT_EQ(error.errorCase(), VellError::Case::emptyTranscript);
    }
    const VellError window = vellErrorOf([&] { this->window(*recognition, audioFile(100)); });
    EXPECT_EQ(window.errorCase(), VellError::Case::emptyTranscript);
}

TEST_F(QwenASRSessionTest, AMeetingWindowMustFitOnePass) {
    const auto engine = craftedEngine();
    const auto recognition = session(engine);

    // 14.001 s is the bound, to the sample.
    const auto fits = audioFile(224016);
    const TranscriptArtifact result = window(*recognition, fits);
    expectResultOf(result, fits, *recognition);
    EXPECT_EQ(result.text, "Hello");
    EXPECT_EQ(result.segments, std::vector{TranscriptSegment::make(std::nullopt, "Hello", 0,
                                                                   fits.duration, std::nullopt)});
    EXPECT_EQ(result.adapterVersion, "VellQwenASR@3+meeting-window");
    EXPECT_EQ(result.completionReason, TranscriptCompletionReason::endOfInput);

    // Longer or empty windows are refused before any recognition: even an engine whose model
    // is gone gives the window error, not the missing model's.
    blockingWait(engine->releaseResources());
    for (const std::int64_t samples : {std::int64_t{224017}, std::int64_t{0}}) {
        SCOPED_TRACE(samples);
        const VellError error = vellErrorOf([&] { window(*recognition, audioFile(samples)); });
        EXPECT_EQ(error.errorCase(), VellError::Case::modelUnavailable);
        EXPECT_EQ(error.detail(), windowText);
        EXPECT_EQ(error.cause(), DiagnosticCause::plain(Reason::modelAudioWindowExceeded));
    }
    // A window that fits reaches the pass, which needs the model.
    EXPECT_EQ(vellErrorOf([&] { window(*recognition, fits); }).detail(),
              "The speech model is not loaded.");
}

TEST_F(QwenASRSessionTest, TheMeetingPolicyDependsOnTheModelSize) {
    const auto small = session(craftedEngine());
    const auto large = session(craftedEngine(ASRModelIDs::qwen3ASROnePoint7BMLX8Bit));
    for (const auto& [recognition, preview] : {std::pair{small, 6.0}, std::pair{large, 8.0}}) {
        const MeetingRecognitionPolicy policy = recognition->meetingPolicy();
        EXPECT_EQ(policy.contentDuration, 10);
        EXPECT_EQ(policy.leftContext, 2);
        EXPECT_EQ(policy.rightContext, 2);
        EXPECT_EQ(policy.previewInterval, preview);
        EXPECT_EQ(policy.endpointPadding, 0.2);
        EXPECT_EQ(policy.timing, TranscriptTimingPrecision::segment);
        EXPECT_TRUE(policy.isValid());
    }
}

// The runtime is busy while the recognition is cancelled; the pass that gets it afterwards
// gives it straight back and ends with the cancellation.
TEST_F(QwenASRSessionTest, ACancelledRecognitionEndsWithTheCancellation) {
    const auto engine = craftedEngine();
    const auto recognition = session(engine);
    const auto audio = audioFile(16000);
    const auto busy = blockingWait(coordinator.acquire(
        MLXRuntimeCoordinator::Priority::speech, MLXRuntimeCoordinator::CachePolicy::inherit));
    const auto handle = spawn(sharedThreadPool(), recognition->transcribe(audio, {}));
    handle.cancel();
    coordinator.release(busy, false);
    EXPECT_THROW(blockingWait(handle), CancellationError);
    // The runtime is free again.
    waitForIdleRuntime();
}

} // namespace
} // namespace vell::testing
