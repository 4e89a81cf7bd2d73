#include "VellPipeline/Dictation/DictationPipeline.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/SnippetExpander.hpp"
#include "VellCore/testing/InMemoryStore.hpp"
#include "VellPipeline/tests/PipelineFakes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

using testing::audioOf;
using testing::transcriptFor;
using Case = PipelineProgress::Case;
using Reason = DiagnosticCause::Reason;

ModelPreparationProgress stepAt(double fraction) {
    ModelPreparationProgress progress;
    progress.fractionCompleted = fraction;
    progress.phase = ModelPreparationPhase::warming;
    return progress;
}

struct PipelineFixture {
    testing::InMemoryStore store{sharedThreadPool()};
    testing::FakeDetector detector;
    ManualClock clock{5000};
    DictationPipeline pipeline{store, store, detector, clock};
    VocabularyPlan sessionPlan = [] {
        VocabularyPlan plan;
        plan.modelID = "model-a";
        plan.dictionaryRevision = "rev-1";
        plan.policy = VocabularyPolicy::automatic;
        plan.mechanism = VocabularyMechanism::none;
        return plan;
    }();
    std::shared_ptr<testing::GatedSession> session =
        std::make_shared<testing::GatedSession>("model-a", sessionPlan);
    std::shared_ptr<testing::FakeEngine> engine =
        std::make_shared<testing::FakeEngine>("model-a", session);
    std::shared_ptr<testing::FakeCleanupEngine> cleaner =
        std::make_shared<testing::FakeCleanupEngine>();
    SessionID capture{UUID::random()};
    CapturedAudioArtifact audio = audioOf(capture, 3.0, "/tmp/final.wav");

    mutable std::mutex mutex;
    std::vector<PipelineProgress> reports;

    PipelineFixture() { session->autoAnswer = "  hello there  "; }

    PinnedASRSession pinned() const {
        return PinnedASRSession{DictionarySnapshot{"rev-1", {}}, DictionaryStrength(50), session};
    }

    DictationPipelineRequest request() {
        DictationPipelineRequest request;
        request.audio = audio;
        request.engine = engine;
        request.vocabularyPolicy = VocabularyPolicy::automatic;
        request.dictionaryStrength = DictionaryStrength(50);
        request.transcriptionLanguage = "English";
        request.dictationStyle = DictationStyle::none;
        request.cleanupModelID = "cleanup-asked";
        request.cleanupModelRevision = "asked-rev";
        request.snippets = std::make_shared<SnippetExpander>(
            std::vector<Snippet>{Snippet::make(UUID::random(), "sign off", "Best,\nAna", Date(1))});
        request.progress = [this](const PipelineProgress& value) {
            std::lock_guard lock(mutex);
            reports.push_back(value);
        };
        return request;
    }

    std::vector<Case> reportedCases() const {
        std::lock_guard lock(mutex);
        std::vector<Case> cases;
        for (const auto& report : reports) {
            cases.push_back(report.progressCase());
        }
        return cases;
    }

    std::vector<DictationRecord> history() { return blockingWait(store.records()); }
};

// Runs `work` and returns the VellError it throws (fails the test when it throws none).
template <class Work> std::optional<VellError> vellErrorOf(Work work) {
    try {
        work();
    } catch (const VellError& error) {
        return error;
    }
    ADD_FAILURE() << "no VellError thrown";
    return std::nullopt;
}

TEST(DictationPipeline, RecognisesTrimsCleansExpandsAndStoresARecording) {
    PipelineFixture f;
    f.session->autoAnswer = "  please sign off now \n";
    f.session->progressToReport = {stepAt(0.5)};
    f.engine->progressToReport = {stepAt(0.25)};
    f.cleaner->answer = "\n Please sign off now. ";
    f.cleaner->progressToReport = {stepAt(0.75)};
    f.cleaner->whileCleaning = [&] { f.clock.advance(1.5); };
    blockingWait(f.store.upsert(DictionaryTerm{UUID::random(), "Vell", Date(1), Date(1)}));
    const auto revision = blockingWait(f.store.revision());
    f.store.clearCalls();

    auto request = f.request();
    request.dictationStyle = DictationStyle::formal;
    request.cleanupEngine = f.cleaner;
    const auto output = blockingWait(f.pipeline.process(request));

    // The session was prepared from the saved dictionary.
    const auto configurations = f.engine->configurations();
    ASSERT_EQ(configurations.size(), 1U);
    const auto& configuration = configurations.front();
    EXPECT_EQ(configuration.dictionary().revision, revision);
    ASSERT_EQ(configuration.dictionary().terms.size(), 1U);
    EXPECT_EQ(configuration.dictionaryStrength, DictionaryStrength(50));
    EXPECT_EQ(configuration.language, std::optional<std::string>("English"));
    EXPECT_EQ(f.detector.calls.load(), 1);

    EXPECT_EQ(output.finalText, "Please Best,\nAna now.");
    EXPECT_EQ(output.record.finalTranscript, output.finalText);
    EXPECT_EQ(output.record.rawTranscript, "  please sign off now \n");
    EXPECT_EQ(output.record.asrTranscript, std::optional<std::string>("please sign off now"));
    EXPECT_EQ(output.record.spokenWordCount, std::optional<std::int64_t>(4));
    EXPECT_EQ(output.record.audioFileURL, f.audio.fileURL);
    EXPECT_EQ(output.record.processingDuration, 0.4);
    EXPECT_EQ(output.record.nativeVocabularyTermsApplied, std::vector<std::string>{"Vell"});
    EXPECT_TRUE(output.record.replacements.empty());
    ASSERT_TRUE(output.record.cleanupProvenance);
    EXPECT_EQ(output.record.cleanupProvenance->outcome, DictationCleanupOutcome::applied);
    EXPECT_EQ(output.record.cleanupProvenance->modelID, "cleanup-1");
    EXPECT_EQ(output.record.cleanupProvenance->processingDuration, 1.5);
    EXPECT_FALSE(output.cleanupFailureReason);

    EXPECT_EQ(output.plan.dictionaryRevision, revision);
    EXPECT_EQ(output.plan.cleanupModelID, std::optional<std::string>("cleanup-asked"));
    EXPECT_EQ(output.plan.dictationStyle, DictationStyle::formal);
    EXPECT_EQ(output.plan.stages, DictationExecutionPlan::stagesFor(true));
    EXPECT_EQ(output.plan.createdAt, Date(5000));

    EXPECT_EQ(output.historyPersistence, DictationHistoryPersistence::saved());
    const auto history = f.history();
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history.front(), output.record);

    EXPECT_EQ(f.reportedCases(), (std::vector<Case>{Case::validatingAudio, Case::preparingModel,
                                                    Case::transcribing, Case::preparingModel,
                                                    Case::cleaning, Case::cleaning, Case::saving}));
    EXPECT_EQ(f.reports[1].preparation(), stepAt(0.25));
    EXPECT_EQ(f.reports[3].preparation(), stepAt(0.5));
    EXPECT_FALSE(f.reports[4].preparation());
    EXPECT_EQ(f.reports[5].preparation(), stepAt(0.75));
}

TEST(DictationPipeline, SuppliedTranscriptIsUsedOnlyWhenItsIdentityMatches) {
    struct Row {
        std::string name;
        std::function<void(DictationPipelineRequest&)> change;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"matching", [](DictationPipelineRequest&) {}, true},
        {"no pinned session", [](auto& r) { r.preparedSession.reset(); }, false},
        {"other capture session",
         [](auto& r) { r.recognizedTranscript->sessionID = SessionID{UUID::random()}; }, false},
        {"other recording",
         [](auto& r) { r.recognizedTranscript->inputAudioID = ArtifactID{UUID::random()}; }, false},
        {"other model", [](auto& r) { r.recognizedTranscript->modelID = "model-b"; }, false},
        {"no completion reason", [](auto& r) { r.recognizedTranscript->completionReason.reset(); },
         false},
        {"stopped at the output limit",
         [](auto& r) {
             r.recognizedTranscript->completionReason = TranscriptCompletionReason::outputLimit;
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PipelineFixture f;
        auto request = f.request();
        request.preparedSession = f.pinned();
        request.recognizedTranscript = transcriptFor(f.audio, " live words ");
        row.change(request);
        if (row.accepted) {
            const auto output = blockingWait(f.pipeline.process(request));
            EXPECT_EQ(output.transcript, *request.recognizedTranscript);
            EXPECT_EQ(output.finalText, "live words");
            EXPECT_EQ(output.plan.stages, DictationExecutionPlan::stagesFor(false));
            EXPECT_EQ(f.reportedCases(),
                      (std::vector<Case>{Case::validatingAudio, Case::transcribing, Case::saving}));
        } else {
            const auto error = vellErrorOf([&] { blockingWait(f.pipeline.process(request)); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCase(), VellError::Case::storageFailure);
            EXPECT_EQ(error->detail(), "The live transcript does not match this recording.");
            EXPECT_EQ(error->cause(), DiagnosticCause::plain(Reason::captureIdentityMismatch));
            EXPECT_TRUE(f.history().empty());
        }
        EXPECT_EQ(f.detector.calls.load(), 0);
        EXPECT_EQ(f.session->callCount(), 0U);
        EXPECT_EQ(f.store.callCount("terms"), 0U); // no dictionary read either
        EXPECT_EQ(f.store.callCount("revision"), 0U);
    }
}

TEST(DictationPipeline, PinnedSessionMustMatchTheModelAndTheVocabularyRequest) {
    struct Row {
        std::string name;
        std::function<void(PipelineFixture&, DictationPipelineRequest&)> change;
        VellError::Case expected;
        Reason reason;
    };
    const std::vector<Row> rows = {
        {"another model",
         [](auto& f, auto& r) {
             r.preparedSession->session =
                 std::make_shared<testing::GatedSession>("model-b", f.sessionPlan);
         },
         VellError::Case::modelUnavailable, Reason::modelSessionMismatch},
        {"another policy", [](auto&, auto& r) { r.vocabularyPolicy = VocabularyPolicy::disabled; },
         VellError::Case::vocabularyFailure, Reason::vocabularySessionMismatch},
        {"strength one step apart",
         [](auto&, auto& r) { r.dictionaryStrength = DictionaryStrength(51); },
         VellError::Case::vocabularyFailure, Reason::vocabularySessionMismatch},
        {"session prepared for another revision",
         [](auto&, auto& r) { r.preparedSession->dictionary.revision = "rev-2"; },
         VellError::Case::vocabularyFailure, Reason::vocabularySessionMismatch},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PipelineFixture f;
        auto request = f.request();
        request.preparedSession = f.pinned();
        row.change(f, request);
        const auto error = vellErrorOf([&] { blockingWait(f.pipeline.process(request)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), row.expected);
        EXPECT_EQ(error->cause(), DiagnosticCause::plain(row.reason));
        if (row.expected == VellError::Case::modelUnavailable) {
            EXPECT_EQ(error->detail(), "The prepared session belongs to model-b, not model-a.");
        } else {
            ASSERT_TRUE(error->vocabularyFailure());
            EXPECT_EQ(error->vocabularyFailure()->dictionaryRevision,
                      request.preparedSession->dictionary.revision);
            EXPECT_EQ(error->vocabularyFailure()->mechanism, f.sessionPlan.mechanism);
            EXPECT_EQ(error->vocabularyFailure()->reason,
                      "Prepared-session policy or dictionary provenance does not match the "
                      "request.");
        }
        EXPECT_EQ(f.session->callCount(), 0U);
        EXPECT_TRUE(f.engine->configurations().empty());
    }
}

TEST(DictationPipeline, StopsBeforeAnyRecognitionWithoutSpeechOrText) {
    struct Row {
        std::string name;
        bool speech;
        std::string recognised;
        VellError::Case expected;
    };
    const std::vector<Row> rows = {
        {"no speech", false, "words", VellError::Case::noSpeechDetected},
        {"blank transcript", true, "  \n \t ", VellError::Case::emptyTranscript},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PipelineFixture f;
        f.detector.containsSpeech = row.speech;
        f.session->autoAnswer = row.recognised;
        auto request = f.request();
        request.dictationStyle = DictationStyle::formal;
        request.cleanupEngine = f.cleaner;
        const auto error = vellErrorOf([&] { blockingWait(f.pipeline.process(request)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), row.expected);
        EXPECT_TRUE(f.cleaner->requests().empty());
        if (!row.speech) {
            EXPECT_TRUE(f.store.calls().empty()); // the dictionary was not read
            EXPECT_EQ(f.session->callCount(), 0U);
        }
    }
    // A failing detector's error is passed on unchanged.
    PipelineFixture f;
    f.detector.failure = std::make_exception_ptr(std::runtime_error("unreadable file"));
    EXPECT_THROW(blockingWait(f.pipeline.process(f.request())), std::runtime_error);
}

TEST(DictationPipeline, StyleAndWholeSnippetDecideWhetherCleanupRuns) {
    struct Row {
        std::string name;
        std::optional<std::string> language;
        std::string recognised;
        bool cleaned;
        std::string finalText;
        std::optional<std::int64_t> spokenWords;
    };
    const std::vector<Row> rows = {
        {"english in lower case", "english", "hello there", true, "Hello there.", std::nullopt},
        {"english in upper case", "ENGLISH", "hello there", true, "Hello there.", std::nullopt},
        {"no language", std::nullopt, "hello there", false, "hello there", std::nullopt},
        {"german", "German", "hello there", false, "hello there", std::nullopt},
        {"whole snippet skips clean-up", "English", "  sign off  ", false, "Best,\nAna", 2},
        {"snippet inside uncleaned text", "German", "then sign off", false, "then Best,\nAna", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PipelineFixture f;
        f.session->autoAnswer = row.recognised;
        f.cleaner->answer = "Hello there.";
        auto request = f.request();
        request.transcriptionLanguage = row.language;
        request.dictationStyle = DictationStyle::formal;
        request.cleanupEngine = f.cleaner;
        const auto output = blockingWait(f.pipeline.process(request));
        EXPECT_EQ(output.finalText, row.finalText);
        EXPECT_EQ(output.record.spokenWordCount, row.spokenWords);
        EXPECT_EQ(f.cleaner->requests().size(), row.cleaned ? 1U : 0U);
        EXPECT_EQ(output.plan.stages, DictationExecutionPlan::stagesFor(row.cleaned));
        EXPECT_EQ(output.plan.cleanupModelID.has_value(), row.cleaned);
        EXPECT_EQ(output.record.cleanupProvenance.has_value(), row.cleaned);
        if (!row.language || *row.language == "German") {
            EXPECT_EQ(output.plan.dictationStyle, DictationStyle::none);
        }
    }
}

TEST(DictationPipeline, CleanupFailureIsDataAndTheUnstyledTextIsDelivered) {
    PipelineFixture f;
    f.session->autoAnswer = "hello there";
    auto request = f.request();
    request.dictationStyle = DictationStyle::casual; // no engine: the model is not loaded
    const auto output = blockingWait(f.pipeline.process(request));
    EXPECT_EQ(output.finalText, "hello there");
    EXPECT_EQ(output.cleanupFailureReason, DictationCleanupFailureReason::modelUnavailable);
    EXPECT_EQ(output.cleanupFailureCause, DiagnosticCause::plain(Reason::cleanupModelUnavailable));
    ASSERT_TRUE(output.record.cleanupProvenance);
    EXPECT_EQ(output.record.cleanupProvenance->modelID, "cleanup-asked");
    EXPECT_EQ(output.historyPersistence, DictationHistoryPersistence::saved());
}

TEST(DictationPipeline, RefusedHistoryWriteIsReportedNotThrown) {
    PipelineFixture f;
    f.store.failNext("append(record)", std::make_exception_ptr(std::runtime_error("disk is full")));
    const auto output = blockingWait(f.pipeline.process(f.request()));
    EXPECT_EQ(output.finalText, "hello there");
    EXPECT_EQ(output.historyPersistence, DictationHistoryPersistence::failed("disk is full"));
    ASSERT_TRUE(output.historyFailureCause);
    EXPECT_TRUE(f.history().empty());
}

TEST(DictationPipeline, CancellingWhileRecognisingStopsTheDictation) {
    PipelineFixture f;
    f.session->autoAnswer.reset();
    auto handle = spawn(sharedThreadPool(), f.pipeline.process(f.request()));
    ASSERT_TRUE(f.session->waitForCalls(1));
    handle.cancel();
    ASSERT_TRUE(testing::finishes(handle));
    EXPECT_THROW(handle.result(), CancellationError);
    EXPECT_TRUE(f.history().empty());
}

TEST(DictationPipeline, AnalysedCheckpointCommitsToTheFinalRecordingOfItsSession) {
    PipelineFixture f;
    const auto checkpoint = audioOf(f.capture, 2.5, "/tmp/checkpoint.wav");
    auto request = f.request();
    request.audio = checkpoint;
    f.clock.advance(1);
    const auto analysed = blockingWait(f.pipeline.analyze(request));
    EXPECT_EQ(analysed.historyPersistence, DictationHistoryPersistence::notAttempted());
    EXPECT_TRUE(f.history().empty()); // analysing writes nothing
    EXPECT_EQ(analysed.record.audioFileURL, checkpoint.fileURL);
    EXPECT_EQ(f.reportedCases(), (std::vector<Case>{Case::validatingAudio, Case::transcribing}));

    // Another capture session's recording is refused and nothing is written.
    const auto stranger = audioOf(SessionID{UUID::random()});
    const auto error = vellErrorOf([&] {
        blockingWait(f.pipeline.commit(analysed, stranger, [](const PipelineProgress&) {}));
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->detail(),
              "The analyzed transcript does not belong to the committed capture session.");
    EXPECT_EQ(error->cause(), DiagnosticCause::plain(Reason::captureIdentityMismatch));
    EXPECT_TRUE(f.history().empty());

    f.clock.advance(10);
    std::vector<Case> commitReports;
    const auto committed =
        blockingWait(f.pipeline.commit(analysed, f.audio, [&](const PipelineProgress& value) {
            commitReports.push_back(value.progressCase());
        }));
    EXPECT_EQ(commitReports, std::vector<Case>{Case::saving});
    EXPECT_EQ(committed.historyPersistence, DictationHistoryPersistence::saved());
    EXPECT_EQ(committed.record.audioFileURL, f.audio.fileURL);
    EXPECT_EQ(committed.record.audioDuration, 3.0);
    EXPECT_EQ(committed.record.id, analysed.record.id);
    EXPECT_EQ(committed.record.createdAt, analysed.record.createdAt);
    EXPECT_EQ(committed.transcript.inputAudioID, checkpoint.id);
    EXPECT_EQ(f.history(), std::vector<DictationRecord>{committed.record});

    // Committing the saved output again does not offer its record a second time.
    f.store.clearCalls();
    const auto again = blockingWait(f.pipeline.commit(committed, f.audio, {}));
    EXPECT_EQ(again.historyPersistence, DictationHistoryPersistence::saved());
    EXPECT_EQ(f.store.callCount("append(record)"), 0U);
}

} // namespace
} // namespace vell
