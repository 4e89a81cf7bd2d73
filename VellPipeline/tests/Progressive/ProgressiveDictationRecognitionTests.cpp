#include "VellPipeline/Progressive/ProgressiveDictationRecognition.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/VADModelDescriptor.hpp"
#include "VellCore/Protocols/StreamingVoiceActivityEngine.hpp"
#include "VellPipeline/tests/PipelineFakes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

using Metrics = ProgressiveDictationRecognition::Metrics;
using FailureReason = MeetingLiveTrackFailureReason;
using testing::audioOf;

// The ingress of live transcription, scripted: it keeps what it receives and answers `finish`
// with the snapshot the test sets, after the test opens `finishGate` when there is one.
class ScriptedIngress final : public LiveTranscriptionIngress {
public:
    void receive(const MeetingAudioFrame& frame) override {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }
    Task<void> prepare() override {
        ++prepares;
        co_return;
    }
    Task<MeetingLiveTranscriptionSnapshot> finish(SessionID, std::optional<Date>) override {
        ++finishes;
        changed.notify();
        if (finishGate) {
            co_await finishGate->value();
        }
        co_return *snapshot;
    }
    Task<void> cancel(bool discardAudio) override {
        {
            std::lock_guard lock(mutex_);
            cancels_.push_back(discardAudio);
        }
        changed.notify();
        co_return;
    }
    std::vector<MeetingAudioFrame> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<bool> cancels() const {
        std::lock_guard lock(mutex_);
        return cancels_;
    }

    LiveTranscriptionSetup setup;
    std::optional<MeetingLiveTranscriptionSnapshot> snapshot;
    std::optional<OneShot<void>> finishGate;
    std::atomic<int> prepares{0};
    std::atomic<int> finishes{0};
    testing::Signal changed;

private:
    mutable std::mutex mutex_;
    std::vector<MeetingAudioFrame> frames_;
    std::vector<bool> cancels_;
};

// A streaming detector that also judges whole recordings, optionally after a gate.
class SpeechCheckingVAD final : public StreamingVoiceActivityEngine, public VoiceActivityDetecting {
public:
    Executor& executor() override { return executor_; }
    const VADModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override { co_return EngineReadiness::ready(); }
    Task<void> prepare(ModelPreparationProgressHandler) override { co_return; }
    Task<std::shared_ptr<StreamingVoiceActivitySession>> makeSession() override {
        throw std::logic_error("not used");
    }
    Task<VoiceActivityResult> analyze(CapturedAudioArtifact) override {
        ++checks;
        changed.notify();
        if (gate) {
            co_await gate->value();
        }
        co_return VoiceActivityResult{containsSpeech, 0.5, 0.5F};
    }
    bool containsSpeech = true;
    std::optional<OneShot<void>> gate;
    std::atomic<int> checks{0};
    testing::Signal changed;

private:
    VADModelDescriptor descriptor_;
    SerialExecutor executor_{sharedThreadPool()};
};

struct Buffer {
    std::size_t count;
    double rate;
    double at;
};

struct ProgressiveFixture {
    ManualClock clock{700};
    std::shared_ptr<ScriptedIngress> ingress = std::make_shared<ScriptedIngress>();
    std::shared_ptr<SpeechCheckingVAD> vad = std::make_shared<SpeechCheckingVAD>();
    std::shared_ptr<testing::GatedSession> session =
        std::make_shared<testing::GatedSession>("model-a");
    OneShot<PinnedASRSession> sessionReady;
    std::optional<OneShot<void>> recognitionSessionGate;
    bool useRecognitionSession = false;
    std::mutex mutex;
    std::vector<Metrics> metrics;
    std::unique_ptr<ProgressiveDictationRecognition> recogniser;
    SessionID capture{UUID::random()};

    ProgressiveFixture() {
        sessionReady.resolve(PinnedASRSession{DictionarySnapshot::empty(), {}, session});
        session->autoAnswer = "pending words";
    }

    ProgressiveDictationRecognition& make() {
        ProgressiveDictationRecognition::Configuration configuration;
        configuration.vad = vad;
        configuration.preparedSession =
            spawn(sharedThreadPool(), [ready = sessionReady]() -> Task<PinnedASRSession> {
                co_return co_await ready.value();
            });
        if (useRecognitionSession) {
            configuration.recognitionSession = [this]() -> Task<PinnedASRSession> {
                if (recognitionSessionGate) {
                    co_await recognitionSessionGate->value();
                }
                co_return co_await sessionReady.value();
            };
        }
        configuration.chunksDirectory = "/tmp/live/dictation";
        configuration.onMetrics = [this](const Metrics& value) {
            std::lock_guard lock(mutex);
            metrics.push_back(value);
        };
        configuration.makeIngress = [ingress = ingress](LiveTranscriptionSetup setup) {
            ingress->setup = std::move(setup);
            return ingress;
        };
        configuration.wallClock = &clock;
        recogniser = std::make_unique<ProgressiveDictationRecognition>(std::move(configuration));
        return *recogniser;
    }

    void feed(const std::vector<Buffer>& buffers) {
        for (const auto& buffer : buffers) {
            recogniser->receive(std::make_shared<const std::vector<float>>(buffer.count, 0.1F),
                                buffer.rate, Date(buffer.at));
        }
    }

    std::vector<Metrics> reported() {
        std::lock_guard lock(mutex);
        return metrics;
    }

    MeetingLiveTranscriptSegment segment(std::string text, double start,
                                         MeetingTextState state = MeetingTextState::committed,
                                         std::string adapter = "2") {
        MeetingLiveTranscriptSegment segment;
        segment.id = ArtifactID{UUID::random()};
        MeetingRecognitionRevision revision;
        revision.utteranceID = ArtifactID{UUID::random()};
        revision.state = state;
        revision.content = {start, start + 1};
        revision.isUtteranceEnd = true;
        segment.recognition = revision;
        segment.sessionID = recogniser->sessionID();
        segment.track = MeetingAudioTrackKind::microphone;
        segment.startedAt = Date(Date::fromUnixTime(0).timeIntervalSinceReferenceDate() + start);
        segment.duration = 1;
        auto audio = audioOf(recogniser->sessionID());
        segment.transcript = testing::transcriptFor(audio, std::move(text));
        segment.transcript.adapterVersion = std::move(adapter);
        return segment;
    }

    MeetingTranscriptionJob job(double start, std::optional<bool> speechCheck = std::nullopt) {
        MeetingTranscriptionJob job;
        job.track = MeetingAudioTrackKind::microphone;
        job.audio = audioOf(recogniser->sessionID(), 1.0);
        job.audio.startedAt = Date(Date::fromUnixTime(0).timeIntervalSinceReferenceDate() + start);
        job.requiresSpeechCheck = speechCheck;
        return job;
    }

    void setSnapshot(std::vector<MeetingLiveTranscriptSegment> segments,
                     std::vector<MeetingTranscriptionJob> pending,
                     std::optional<std::int64_t> speechChunks,
                     std::set<FailureReason> failures = {}) {
        MeetingLiveTranscriptionSnapshot::TrackHealth health;
        if (speechChunks) {
            MeetingLiveTrackHealth microphone;
            microphone.track = MeetingAudioTrackKind::microphone;
            microphone.speechChunkCount = *speechChunks;
            microphone.failureReasons = std::move(failures);
            health[MeetingAudioTrackKind::microphone] = microphone;
        }
        ingress->snapshot.emplace(
            std::nullopt, false, recogniser->sessionID(), "model-a", "rev", false, std::nullopt,
            std::nullopt, std::move(segments), std::move(pending),
            std::vector<MeetingAudioCoverage>{}, std::vector<SpeakerTurn>{}, std::nullopt,
            std::nullopt, std::move(health), false, std::nullopt, std::nullopt, std::nullopt);
    }

    // One second streamed as ten buffers of 0.1 s, and the matching recording.
    CapturedAudioArtifact streamOneSecond() {
        for (int i = 0; i < 10; ++i) {
            feed({{1600, 16000, 50 + 0.1 * i}});
        }
        return audioOf(capture, 1.0);
    }
};

TEST(ProgressiveDictationRecognition, BuildsOneMicrophoneTrackAndStartsPreparing) {
    ProgressiveFixture f;
    f.make();
    const auto& setup = f.ingress->setup;
    EXPECT_EQ(setup.expectedTracks,
              std::set<MeetingAudioTrackKind>{MeetingAudioTrackKind::microphone});
    EXPECT_EQ(setup.maximumBufferedFramesPerTrack, 2000U);
    EXPECT_FALSE(setup.allowsPreviews);
    EXPECT_EQ(setup.chunksDirectory, "/tmp/live/dictation");
    EXPECT_TRUE(testing::eventually([&] { return f.ingress->prepares.load() == 1; }));
}

// Buffers are forwarded on a gap-free clock from 1970; a buffer that cannot be trusted to line
// up with the file marks the stream invalid, which makes finish fall back without asking the
// live transcription for its result.
TEST(ProgressiveDictationRecognition, ReceivedBuffersAreCheckedAndForwardedOnTheStreamClock) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        std::string name;
        std::vector<Buffer> buffers;
        std::size_t forwarded;
        bool valid;
        double deviation;
    };
    const std::vector<Row> rows = {
        {"three buffers on time",
         {{1600, 16000, 10}, {1600, 16000, 10.1}, {1600, 16000, 10.2}},
         3,
         true,
         0},
        {"rate moves by 0.5 Hz", {{4410, 44100, 10}, {4410, 44100.5, 10.1}}, 2, true, 0},
        {"rate moves by 0.6 Hz", {{4410, 44100, 10}, {4410, 44100.6, 10.1}}, 2, false, 0},
        {"2 ms late", {{1600, 16000, 10}, {1600, 16000, 10.102}}, 2, true, 0.002},
        {"2.1 ms late", {{1600, 16000, 10}, {1600, 16000, 10.1021}}, 2, false, 0.0021},
        {"2.1 ms early", {{1600, 16000, 10}, {1600, 16000, 10.0979}}, 2, false, 0.0021},
        {"first buffer at any time and rate", {{800, 8000, 99}}, 1, true, 0},
        {"zero rate", {{1600, 16000, 10}, {1600, 0, 10.1}, {1600, 16000, 10.1}}, 2, false, 0},
        {"negative rate", {{1600, -16000, 10}, {1600, 16000, 10}}, 1, false, 0},
        {"infinite rate", {{1600, infinity, 10}, {1600, 16000, 10}}, 1, false, 0},
        {"rate not a number", {{1600, nan, 10}, {1600, 16000, 10}}, 1, false, 0},
        {"empty buffer", {{1600, 16000, 10}, {0, 16000, 10.1}, {1600, 16000, 10.1}}, 2, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProgressiveFixture f;
        f.make();
        f.feed(row.buffers);
        const auto frames = f.ingress->frames();
        ASSERT_EQ(frames.size(), row.forwarded);
        double streamed = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].sequenceNumber(), i);
            EXPECT_EQ(frames[i].track(), MeetingAudioTrackKind::microphone);
            EXPECT_EQ(frames[i].sessionID(), f.recogniser->sessionID());
            EXPECT_NEAR(frames[i].capturedAt().timeIntervalSinceReferenceDate(),
                        Date::fromUnixTime(streamed).timeIntervalSinceReferenceDate(), 1e-9);
            streamed += static_cast<double>(frames[i].samples().size()) / frames[i].sampleRate();
        }
        f.setSnapshot({}, {}, std::nullopt); // answers, then falls back for want of health
        const auto result = blockingWait(f.recogniser->finish(audioOf(f.capture, streamed)));
        EXPECT_FALSE(result);
        EXPECT_EQ(f.ingress->finishes.load(), row.valid ? 1 : 0);
        EXPECT_EQ(f.ingress->cancels(), row.valid ? std::vector<bool>{} : std::vector<bool>{false});
        const auto metrics = f.reported();
        ASSERT_EQ(metrics.size(), 1U);
        EXPECT_NEAR(metrics[0].maximumTimingDeviation, row.deviation, 1e-9);
        EXPECT_NEAR(metrics[0].durationDelta, 0, 1e-9);
        EXPECT_TRUE(metrics[0].usedFallback);
    }
}

TEST(ProgressiveDictationRecognition, StreamedDurationMustLieWithinTheRecordingsTolerance) {
    const std::vector<std::pair<double, bool>> rows = {
        {1.0, true}, {1.01, false}, {-0.04, true}, {-0.05, false}, {0, true}};
    for (const auto& [longer, proceeds] : rows) {
        SCOPED_TRACE(longer);
        ProgressiveFixture f;
        f.make();
        f.feed({{8000, 16000, 10}, {8000, 16000, 10.5}}); // one second
        f.setSnapshot({}, {}, std::nullopt);
        blockingWait(f.recogniser->finish(audioOf(f.capture, 1.0 - longer)));
        EXPECT_EQ(f.ingress->finishes.load(), proceeds ? 1 : 0);
        ASSERT_EQ(f.reported().size(), 1U);
        EXPECT_NEAR(f.reported()[0].durationDelta, longer, 1e-9);
    }
}

TEST(ProgressiveDictationRecognition, FinishAssemblesTheLiveResultOnlyWhenItIsComplete) {
    struct Row {
        std::string name;
        // Committed segment texts, then one draft, then pending jobs (true: needs speech check).
        std::vector<std::string> committed;
        bool draft;
        std::vector<std::optional<bool>> pending;
        std::int64_t speechChunks;
        std::set<FailureReason> failures;
        bool speechInPending = true;
        std::optional<TranscriptCompletionReason> pendingCompletion =
            TranscriptCompletionReason::endOfInput;
        std::string pendingText = "pending words";
        std::optional<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"two committed, a draft and a pending chunk",
         {"first part", "second part"},
         true,
         {std::nullopt},
         3,
         {},
         true,
         TranscriptCompletionReason::endOfInput,
         "pending words",
         "first part second part pending words"},
        {"speech-chunk count off by one",
         {"first part", "second part"},
         true,
         {std::nullopt},
         4,
         {},
         true,
         TranscriptCompletionReason::endOfInput,
         "pending words",
         std::nullopt},
        {"frame queue overflowed",
         {"first part"},
         false,
         {},
         1,
         {FailureReason::frameQueueOverflow},
         true,
         TranscriptCompletionReason::endOfInput,
         "pending words",
         std::nullopt},
        {"a chunk failed, tolerated",
         {"first part"},
         false,
         {},
         1,
         {FailureReason::asrChunkFailed},
         true,
         TranscriptCompletionReason::endOfInput,
         "pending words",
         "first part"},
        {"silent pending chunk skipped",
         {"first part"},
         false,
         {true},
         2,
         {},
         false,
         TranscriptCompletionReason::endOfInput,
         "pending words",
         "first part"},
        {"only a silent pending chunk",
         {},
         false,
         {true},
         1,
         {},
         false,
         TranscriptCompletionReason::endOfInput,
         "pending words",
         std::nullopt},
        {"pending chunk hit the output limit",
         {"first part"},
         false,
         {std::nullopt},
         2,
         {},
         true,
         TranscriptCompletionReason::outputLimit,
         "pending words",
         std::nullopt},
        {"pending chunk blank",
         {"first part"},
         false,
         {std::nullopt},
         2,
         {},
         true,
         TranscriptCompletionReason::endOfInput,
         " \n ",
         std::nullopt},
        {"all segments blank",
         {"  ", "\n"},
         false,
         {},
         2,
         {},
         true,
         TranscriptCompletionReason::endOfInput,
         "pending words",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProgressiveFixture f;
        f.make();
        const auto audio = f.streamOneSecond();
        std::vector<MeetingLiveTranscriptSegment> segments;
        double start = 0;
        for (const auto& text : row.committed) {
            segments.push_back(f.segment(text, start));
            start += 1;
        }
        if (row.draft) {
            segments.push_back(f.segment("draft words", start, MeetingTextState::draft));
        }
        std::vector<MeetingTranscriptionJob> pending;
        for (const auto& check : row.pending) {
            start += 1;
            pending.push_back(f.job(start, check));
        }
        f.setSnapshot(segments, pending, row.speechChunks, row.failures);
        f.vad->containsSpeech = row.speechInPending;
        f.session->responder = [&row](const CapturedAudioArtifact& chunk) {
            auto transcript = testing::transcriptFor(chunk, row.pendingText);
            transcript.completionReason = row.pendingCompletion;
            return transcript;
        };
        const auto result = blockingWait(f.recogniser->finish(audio));
        const auto metrics = f.reported();
        ASSERT_EQ(metrics.size(), 1U);
        EXPECT_EQ(metrics[0].usedFallback, !row.expected.has_value());
        EXPECT_EQ(metrics[0].totalChunks, static_cast<std::int64_t>(segments.size()));
        EXPECT_TRUE(f.ingress->cancels().empty()); // the chunk folder stays
        if (!row.expected) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, *row.expected);
        EXPECT_EQ(result->unmodifiedText, *row.expected);
        EXPECT_EQ(result->sessionID, f.capture);
        EXPECT_EQ(result->inputAudioID, audio.id);
        EXPECT_EQ(result->modelID, "model-a");
        EXPECT_EQ(result->adapterVersion, "2+progressive-dictation-v1");
        EXPECT_EQ(result->completionReason, TranscriptCompletionReason::endOfInput);
        EXPECT_EQ(result->commitState, ArtifactCommitState::committed);
        EXPECT_FALSE(result->confidence);
        EXPECT_EQ(result->audioDuration, 1.0);
        EXPECT_FALSE(result->segments.empty());
    }
}

// Cancelling the caller at each await of finish ends it with the cancellation error after one
// metrics report; while the snapshot is awaited the ingress is stopped with its audio kept.
TEST(ProgressiveDictationRecognition, CancellationAtEveryAwaitOfFinish) {
    enum class Await { snapshot, session, speechCheck, chunk };
    for (const auto point : {Await::snapshot, Await::session, Await::speechCheck, Await::chunk}) {
        SCOPED_TRACE(static_cast<int>(point));
        ProgressiveFixture f;
        f.useRecognitionSession = point == Await::session;
        if (point == Await::session) {
            f.recognitionSessionGate = OneShot<void>();
        }
        f.make();
        const auto audio = f.streamOneSecond();
        f.setSnapshot({f.segment("first part", 0)}, {f.job(1, true)}, 2);
        if (point == Await::snapshot) {
            f.ingress->finishGate = OneShot<void>();
        }
        if (point == Await::speechCheck) {
            f.vad->gate = OneShot<void>();
        }
        f.session->autoAnswer.reset();
        auto handle = spawn(sharedThreadPool(), f.recogniser->finish(audio));
        switch (point) {
        case Await::snapshot:
            ASSERT_TRUE(
                f.ingress->changed.waitUntil([&] { return f.ingress->finishes.load() == 1; }));
            handle.cancel();
            ASSERT_TRUE(
                f.ingress->changed.waitUntil([&] { return !f.ingress->cancels().empty(); }));
            EXPECT_FALSE(handle.isDone()); // the wait goes on to its end
            f.ingress->finishGate->resolve();
            break;
        case Await::session:
            ASSERT_TRUE(
                f.ingress->changed.waitUntil([&] { return f.ingress->finishes.load() == 1; }));
            handle.cancel();
            f.recognitionSessionGate->resolve();
            break;
        case Await::speechCheck:
            ASSERT_TRUE(f.vad->changed.waitUntil([&] { return f.vad->checks.load() == 1; }));
            handle.cancel();
            break;
        case Await::chunk:
            ASSERT_TRUE(f.session->waitForCalls(1));
            handle.cancel();
            break;
        }
        ASSERT_TRUE(testing::finishes(handle));
        EXPECT_THROW(handle.result(), CancellationError);
        const auto metrics = f.reported();
        ASSERT_EQ(metrics.size(), 1U);
        EXPECT_TRUE(metrics[0].usedFallback);
        for (bool discard : f.ingress->cancels()) {
            EXPECT_FALSE(discard);
        }
    }
}

TEST(ProgressiveDictationRecognition, SessionFailureIsThrownAfterTheReport) {
    ProgressiveFixture f;
    f.sessionReady = OneShot<PinnedASRSession>();
    f.sessionReady.fail(std::make_exception_ptr(std::runtime_error("model missing")));
    f.make();
    const auto audio = f.streamOneSecond();
    f.setSnapshot({f.segment("first part", 0)}, {}, 1);
    EXPECT_THROW(blockingWait(f.recogniser->finish(audio)), std::runtime_error);
    ASSERT_EQ(f.reported().size(), 1U);
    EXPECT_TRUE(f.reported()[0].usedFallback);
    EXPECT_EQ(f.reported()[0].totalChunks, 1);
}

TEST(ProgressiveDictationRecognition, StreamClosesAtFinishOrCancel) {
    ProgressiveFixture f;
    f.make();
    const auto onSegment = f.ingress->setup.onSegment;
    f.feed({{1600, 16000, 10}});
    onSegment(f.segment("committed", 0));
    onSegment(f.segment("draft", 1, MeetingTextState::draft));
    MeetingLiveTranscriptSegment unrevised = f.segment("no revision", 2);
    unrevised.recognition.reset();
    onSegment(unrevised);
    f.setSnapshot({}, {}, std::nullopt);
    blockingWait(f.recogniser->finish(audioOf(f.capture, 0.1)));
    ASSERT_EQ(f.reported().size(), 1U);
    EXPECT_EQ(f.reported()[0].completedDuringCapture, 2);

    // Closed: samples and segments change nothing; a second finish does nothing at all.
    f.feed({{1600, 16000, 10.1}});
    onSegment(f.segment("late", 3));
    EXPECT_EQ(f.ingress->frames().size(), 1U);
    EXPECT_FALSE(blockingWait(f.recogniser->finish(audioOf(f.capture, 0.1))));
    EXPECT_EQ(f.reported().size(), 1U);
    EXPECT_EQ(f.ingress->finishes.load(), 1);

    blockingWait(f.recogniser->cancel(true));
    EXPECT_EQ(f.ingress->cancels(), std::vector<bool>{true});

    // Cancelled without finishing: still closed to samples.
    ProgressiveFixture g;
    g.make();
    blockingWait(g.recogniser->cancel(false));
    g.feed({{1600, 16000, 10}});
    EXPECT_TRUE(g.ingress->frames().empty());
    EXPECT_EQ(g.ingress->cancels(), std::vector<bool>{false});
}

TEST(ProgressiveDictationRecognition, MetricsHaveSixRequiredKeys) {
    const Metrics metrics{2, 3, 0.25, false, -0.01, 0.001};
    const auto text = encodeJSON(metrics);
    EXPECT_EQ(decodeJSON<Metrics>(text), metrics);
    for (const char* key : {"completedDuringCapture", "totalChunks", "finishDuration",
                            "usedFallback", "durationDelta", "maximumTimingDeviation"}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    EXPECT_ANY_THROW(decodeJSON<Metrics>(R"({"completedDuringCapture":1,"totalChunks":1})"));
}

TEST(ProgressiveDictationRecognition, MergesVocabularyEffectsInListOrder) {
    auto with = [](VocabularyApplicationState state, std::vector<std::string> terms) {
        TranscriptArtifact transcript;
        VocabularyApplication application;
        application.state = state;
        application.appliedTerms = std::move(terms);
        application.timing.inferenceDuration = 0.5;
        transcript.vocabularyApplication = application;
        return transcript;
    };
    EXPECT_FALSE(mergedVocabularyApplication({TranscriptArtifact{}, TranscriptArtifact{}}));
    const auto merged = mergedVocabularyApplication(
        {with(VocabularyApplicationState::noChange, {"Vell", "Ana"}), TranscriptArtifact{},
         with(VocabularyApplicationState::applied, {"Ana", "Korvane"})});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->state, VocabularyApplicationState::applied);
    EXPECT_EQ(merged->appliedTerms, (std::vector<std::string>{"Vell", "Ana", "Korvane"}));
    EXPECT_DOUBLE_EQ(merged->timing.inferenceDuration, 1.0);
}

} // namespace
} // namespace vell
