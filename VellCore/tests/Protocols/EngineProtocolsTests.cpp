#include "VellCore/Protocols/Protocols.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vell::testing {
namespace {

// A session that supplies only what every session must: the meeting-window default then
// runs through its `transcribe`.
class PlainSession final : public ASRTranscriptionSession {
public:
    explicit PlainSession(Executor& target) : executor_(target) {}
    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const VocabularyPlan& vocabularyPlan() const override { return plan_; }

    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler progress) override {
        co_await resumeOn(executor_);
        ++transcribeCalls;
        if (progress) {
            progress(ModelPreparationProgress{0.5, ModelPreparationPhase::warming, "halfway"});
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        TranscriptArtifact transcript;
        transcript.inputAudioID = audio.id;
        transcript.text = "window of " + std::to_string(audio.duration);
        co_return transcript;
    }

    int transcribeCalls = 0;
    std::exception_ptr failure;

private:
    SerialExecutor executor_;
    ASRModelDescriptor descriptor_;
    VocabularyPlan plan_;
};

TEST(ASRTranscriptionSession, DefaultsDescribeASessionWithoutMeetingHandling) {
    ManualExecutor pool;
    PlainSession session(pool);
    EXPECT_FALSE(session.vocabularyPreparationFailed());
    const MeetingRecognitionPolicy policy = session.meetingPolicy();
    EXPECT_EQ(policy.contentDuration, 14.0);
    EXPECT_EQ(policy.leftContext, 0.0);
    EXPECT_EQ(policy.rightContext, 0.0);
    EXPECT_EQ(policy.previewInterval, std::nullopt);
    EXPECT_EQ(policy.endpointPadding, 0.2);
    EXPECT_EQ(policy.timing, TranscriptTimingPrecision::segment);
}

TEST(ASRTranscriptionSession, MeetingWindowsAreTranscribedLikeAnyAudio) {
    ManualExecutor pool;
    PlainSession session(pool);
    CapturedAudioArtifact audio;
    audio.id = ArtifactID::random();
    audio.duration = 3;
    std::vector<std::string> reports;
    const TranscriptArtifact direct = run(pool, session.transcribe(audio, nullptr));
    const TranscriptArtifact window =
        run(pool, session.transcribeMeetingWindow(audio, [&](const ModelPreparationProgress& p) {
            reports.push_back(p.message);
        }));
    EXPECT_EQ(window, direct);
    EXPECT_EQ(window.inputAudioID, audio.id);
    EXPECT_EQ(reports, std::vector<std::string>{"halfway"}); // the same handler reached it
    EXPECT_EQ(session.transcribeCalls, 2);

    session.failure = injected("decoder crashed");
    EXPECT_THROW(run(pool, session.transcribeMeetingWindow(audio, nullptr)), InjectedError);
}

class PlainVADSession final : public StreamingVoiceActivitySession {
public:
    explicit PlainVADSession(Executor& target) : executor_(target) {}
    Executor& executor() override { return executor_; }
    std::int64_t sampleRate() const override { return 16000; }
    std::int64_t frameSampleCount() const override { return 512; }
    std::int64_t speechEndConfirmationSampleCount() const override { return 4800; }
    Task<StreamingVoiceActivityResult> process(std::vector<float> samples) override {
        co_await resumeOn(executor_);
        StreamingVoiceActivityResult result;
        result.probability = samples.empty() ? 0.0f : samples.front();
        co_return result;
    }

private:
    SerialExecutor executor_;
};

// Supplies `prepare` and the plain `makeSession()` only.
class PlainVADEngine final : public StreamingVoiceActivityEngine {
public:
    explicit PlainVADEngine(Executor& target) : target_(target), executor_(target) {}
    Executor& executor() override { return executor_; }
    const VADModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override {
        co_await resumeOn(executor_);
        co_return EngineReadiness::ready();
    }
    Task<void> prepare(ModelPreparationProgressHandler progress) override {
        co_await resumeOn(executor_);
        ++prepareCalls;
        if (progress) {
            progress(ModelPreparationProgress{1.0, ModelPreparationPhase::ready, "ready"});
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    using StreamingVoiceActivityEngine::makeSession;
    Task<std::shared_ptr<StreamingVoiceActivitySession>> makeSession() override {
        co_await resumeOn(executor_);
        ++sessionsMade;
        co_return std::make_shared<PlainVADSession>(target_);
    }

    int prepareCalls = 0;
    int sessionsMade = 0;
    std::exception_ptr failure;

private:
    Executor& target_;
    SerialExecutor executor_;
    VADModelDescriptor descriptor_;
};

TEST(StreamingVoiceActivityEngine, AnyChunkingGetsAWorkingBuiltInSession) {
    ManualExecutor pool;
    PlainVADEngine engine(pool);
    SpeechChunkingConfiguration configuration;
    auto session = run(pool, engine.makeSession(configuration));
    ASSERT_TRUE(session);
    EXPECT_EQ(engine.sessionsMade, 1);
    EXPECT_EQ(session->sampleRate(), 16000);
    const auto result = run(pool, session->process(std::vector<float>{0.75f, 0.1f}));
    EXPECT_EQ(result.probability, 0.75f);
}

TEST(StreamingVoiceActivityEngine, RepairPreparesWithTheSameHandlerAndError) {
    ManualExecutor pool;
    PlainVADEngine engine(pool);
    int reports = 0;
    run(pool, engine.repair([&](const ModelPreparationProgress&) { ++reports; }));
    EXPECT_EQ(engine.prepareCalls, 1);
    EXPECT_EQ(reports, 1);
    engine.failure = injected("weights missing");
    EXPECT_THROW(run(pool, engine.repair(nullptr)), InjectedError);
    EXPECT_EQ(engine.prepareCalls, 2);
}

class PlainDiarizer final : public StreamingDiarizationEngine {
public:
    explicit PlainDiarizer(Executor& target) : executor_(target) {}
    Executor& executor() override { return executor_; }
    const DiarizationModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override {
        co_await resumeOn(executor_);
        co_return EngineReadiness::notPrepared();
    }
    Task<void> prepare(ModelPreparationProgressHandler) override { co_await resumeOn(executor_); }
    Task<std::vector<SpeakerTurn>> diarize(DiarizationRequest,
                                           ModelPreparationProgressHandler) override {
        co_await resumeOn(executor_);
        co_return std::vector<SpeakerTurn>();
    }
    Task<void> beginStreaming(SessionID) override { co_await resumeOn(executor_); }
    Task<std::vector<SpeakerTurn>> consume(MeetingAudioFrame) override {
        co_await resumeOn(executor_);
        co_return std::vector<SpeakerTurn>();
    }
    Task<std::vector<SpeakerTurn>> finishStreaming(SessionID) override {
        co_await resumeOn(executor_);
        co_return std::vector<SpeakerTurn>();
    }

private:
    SerialExecutor executor_;
    DiarizationModelDescriptor descriptor_;
};

TEST(StreamingDiarizationEngine, WithoutItsOwnSettledPointReportsNoneThroughoutTheStream) {
    ManualExecutor pool;
    PlainDiarizer engine(pool);
    const SessionID session = SessionID::random();
    EXPECT_EQ(run(pool, engine.settledDuration()), std::nullopt);
    run(pool, engine.beginStreaming(session));
    EXPECT_EQ(run(pool, engine.settledDuration()), std::nullopt);
    run(pool, engine.finishStreaming(session));
    EXPECT_EQ(run(pool, engine.settledDuration()), std::nullopt);
    run(pool, engine.releaseResources()); // the default: nothing to free, nothing fails
}

class RecordingRouter final : public CommandRouting {
public:
    explicit RecordingRouter(Executor& target) : executor_(target) {}
    Executor& executor() override { return executor_; }
    Task<void> prepare(std::vector<CommandDefinition>) override { co_await resumeOn(executor_); }
    using CommandRouting::route;
    Task<CommandRoute> route(std::vector<CommandMessage> messages,
                             std::vector<CommandDefinition> commands) override {
        co_await resumeOn(executor_);
        seenMessages = std::move(messages);
        seenCommandCount = commands.size();
        if (failure) {
            std::rethrow_exception(failure);
        }
        CommandRoute route = CommandRoute::clarification("Which report?");
        co_return route;
    }

    std::vector<CommandMessage> seenMessages;
    std::size_t seenCommandCount = 0;
    std::exception_ptr failure;

private:
    SerialExecutor executor_;
};

TEST(CommandRouting, ATranscriptIsOneUserMessage) {
    for (const char* transcript : {"open the weekly report", ""}) {
        SCOPED_TRACE(transcript);
        ManualExecutor pool;
        RecordingRouter router(pool);
        std::vector<CommandDefinition> commands(2);
        const CommandRoute route = run(pool, router.route(std::string(transcript), commands));
        EXPECT_EQ(route, CommandRoute::clarification("Which report?"));
        ASSERT_EQ(router.seenMessages.size(), 1u);
        EXPECT_EQ(router.seenMessages[0],
                  (CommandMessage{CommandMessage::Role::user, transcript, std::nullopt}));
        EXPECT_EQ(router.seenCommandCount, 2u);
    }
    ManualExecutor pool;
    RecordingRouter router(pool);
    router.failure = injected("model gone");
    EXPECT_THROW(run(pool, router.route(std::string("hi"), {})), InjectedError);
}

// A local language model as the residency policy holds it: through the marker, with one
// executor and one release operation however many interfaces it conforms to.
class PlainCleanupEngine final : public DictationCleanupEngine,
                                 public ManagedLanguageModelResidency {
public:
    explicit PlainCleanupEngine(Executor& target) : executor_(target) {}
    Executor& executor() override { return executor_; }
    std::string modelID() const override { return "cleanup-small"; }
    std::string modelRevision() const override { return "r1"; }
    std::string adapterVersion() const override { return "VellMLXLanguage@1"; }
    Task<EngineReadiness> readiness() override {
        co_await resumeOn(executor_);
        co_return EngineReadiness::ready();
    }
    Task<void> prepare(ModelPreparationProgressHandler) override { co_await resumeOn(executor_); }
    Task<std::string> clean(DictationCleanupRequest request,
                            ModelPreparationProgressHandler) override {
        co_await resumeOn(executor_);
        co_return request.transcript + ".";
    }

private:
    SerialExecutor executor_;
};

TEST(ModelResourceReleasing, AnEngineWithNothingToFreeReleasesThroughTheDefault) {
    ManualExecutor pool;
    PlainCleanupEngine engine(pool);
    ManagedLanguageModelResidency& resident = engine;
    run(pool, resident.releaseResources());
    EXPECT_EQ(&resident.executor(), &engine.executor());
    // Released or not, the engine keeps answering.
    DictationCleanupRequest request;
    request.transcript = "hello";
    EXPECT_EQ(run(pool, engine.clean(request, nullptr)), "hello.");
    EXPECT_EQ(run(pool, engine.readiness()), EngineReadiness::ready());
}

} // namespace
} // namespace vell::testing
