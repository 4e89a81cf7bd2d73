#include "VellLocalASR/Parakeet/ParakeetSession.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellLocalASR/Catalog/LocalASRModelCatalog.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vell {
namespace {

using platform::testing::FakeSpeechEngine;
using State = VocabularyApplicationState;

const std::string stoppedEarlier =
    "Dictionary assistance stopped earlier in this session and is not retried until the next "
    "one. Transcription continued without it.";
const std::string decoderStopped =
    "Decode-time dictionary assistance stopped unexpectedly. The in-progress transcript was "
    "preserved and may contain dictionary-influenced tokens selected before the failure.";

struct Fixture {
    ManualExecutor executor;
    ManualClock clock;
    FakeSpeechEngine speech;
    std::shared_ptr<FakeSpeechEngine::FakeRecognizer> recognizer =
        std::make_shared<FakeSpeechEngine::FakeRecognizer>(speech, platform::RecognizerSettings{});
    std::vector<std::string> progress;

    Fixture() {
        speech.recognition.text = "call postgress now";
        speech.recognition.confidence = 0.8F;
        speech.recognition.processingTime = 0.25;
        speech.recognition.tokenTimings =
            std::vector<platform::TokenTiming>{{"call", 1, 0, 0.3, 0.9F},
                                               {"postgress", 2, 0.3, 0.9, 0.5F},
                                               {"now", 3, 0.9, 1.1, 0.9F}};
    }

    ParakeetSessionSetup setup() {
        ParakeetSessionSetup s;
        s.descriptor = *LocalASRModelCatalog::descriptor(ASRModelIDs::parakeetV3);
        s.adapterVersion = "VellSpeech@7";
        s.manager = recognizer;
        s.plan.modelID = s.descriptor.id;
        s.plan.preparationDuration = 0.5;
        s.plan.resourceModelID = "vell.parakeet-v2-turbobias-joint";
        return s;
    }

    std::shared_ptr<const PreparedAuxiliaryVocabulary> auxiliary() {
        auto models = std::make_shared<FakeSpeechEngine::FakeCTCModels>();
        models->owner = &speech;
        models->size = 1;
        auto rescorer = std::make_shared<FakeSpeechEngine::FakeRescorer>();
        rescorer->owner = &speech;
        auto prepared = std::make_shared<PreparedAuxiliaryVocabulary>();
        prepared->inference.models = models;
        prepared->inference.blankID = 1;
        prepared->inference.computeExecutor = &executor;
        prepared->rescorer = rescorer;
        prepared->terms = {"postgres"};
        prepared->contextBiasWeight = 3;
        return prepared;
    }

    std::shared_ptr<ParakeetSession> session(ParakeetSessionSetup s) {
        return std::make_shared<ParakeetSession>(
            std::move(s), ParakeetSessionEnvironment{&speech, &executor, &clock,
                                                     [] { return Date(700'000'000); }});
    }

    TaskHandle<TranscriptArtifact> start(ParakeetSession& s, double duration, bool window = false) {
        CapturedAudioArtifact audio;
        audio.id = ArtifactID{UUID::random()};
        audio.sessionID = SessionID{UUID::random()};
        audio.fileURL = URL::fileURL("/recordings/take.wav");
        audio.duration = duration;
        auto recorder = [this](const ModelPreparationProgress& p) {
            progress.push_back(p.message);
        };
        auto handle = window ? spawn(executor, s.transcribeMeetingWindow(audio, recorder))
                             : spawn(executor, s.transcribe(audio, recorder));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle;
    }
    TranscriptArtifact transcribe(ParakeetSession& s, double duration = 10, bool window = false) {
        return start(s, duration, window).result();
    }
};

void expectShape(const TranscriptArtifact& t, double duration) {
    ASSERT_EQ(t.segments.size(), 1U);
    EXPECT_EQ(t.segments[0].startTime, 0);
    EXPECT_EQ(t.segments[0].endTime, duration);
    EXPECT_EQ(t.segments[0].text, t.text);
    EXPECT_EQ(t.unmodifiedText, "call postgress now");
    EXPECT_EQ(t.audioDuration, duration);
    EXPECT_EQ(t.rawASRProcessingDuration, 0.25);
    EXPECT_EQ(t.tokens.size(), 3U);
    EXPECT_EQ(t.modelID, "vell.parakeet-tdt-0.6b-v3");
    EXPECT_EQ(t.adapterVersion, "VellSpeech@7");
    ASSERT_TRUE(t.vocabularyApplication.has_value());
    EXPECT_EQ(t.nativeVocabularyTermsApplied, t.vocabularyApplication->appliedTerms);
}

TEST(ParakeetSession, WithoutVocabularyReportsTheEnginesAccount) {
    Fixture f;
    ParakeetSessionSetup s = f.setup();
    s.noVocabularyState = State::failed;
    s.noVocabularyMessage = "Vocabulary assistance failed.";
    s.noVocabularyFailedResourceModelID = "vell.parakeet-ctc-110m-booster";
    auto session = f.session(s);
    const auto t = f.transcribe(*session);
    expectShape(t, 10);
    const auto& a = *t.vocabularyApplication;
    EXPECT_EQ(a.state, State::failed);
    EXPECT_EQ(a.message, "Vocabulary assistance failed.");
    EXPECT_EQ(a.failedResourceModelID, "vell.parakeet-ctc-110m-booster");
    EXPECT_EQ(a.timing.totalDuration(), 0);
    EXPECT_TRUE(f.progress.empty());
    EXPECT_EQ(f.recognizer->passes.back().boosting, nullptr);
}

TEST(ParakeetSession, DecoderRoad) {
    struct Case {
        std::string name;
        std::optional<std::vector<std::string>> boosted;
        std::optional<bool> failed;
        std::optional<platform::PhraseBoostingFailureReason> reason;
        State state;
        std::optional<std::vector<std::string>> matched;
        std::optional<std::string> message;
        std::optional<std::string> blamed;
    };
    const std::vector<Case> cases = {
        {"held", std::vector<std::string>{"postgres"}, false, std::nullopt, State::assistanceUsed,
         std::vector<std::string>{"postgres"},
         "Dictionary scores participated inside the primary decoder; no second unbiased "
         "transcript was run.",
         std::nullopt},
        {"heldWithoutReport", std::nullopt, std::nullopt, std::nullopt, State::assistanceUsed,
         std::vector<std::string>{},
         "Dictionary scores participated inside the primary decoder; no second unbiased "
         "transcript was run.",
         std::nullopt},
        {"jointFailed", std::nullopt, true, platform::PhraseBoostingFailureReason::jointUnavailable,
         State::failed, std::nullopt, decoderStopped, "vell.parakeet-v2-turbobias-joint"},
        {"noReason", std::nullopt, true, std::nullopt, State::failed, std::nullopt, decoderStopped,
         "vell.parakeet-v2-turbobias-joint"},
        {"workspaceUnavailable", std::nullopt, true,
         platform::PhraseBoostingFailureReason::workspaceUnavailable, State::failed, std::nullopt,
         decoderStopped, std::nullopt},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.speech.recognition.boostedPhrases = c.boosted;
        f.speech.recognition.phraseBoostingFailed = c.failed;
        f.speech.recognition.phraseBoostingFailureReason = c.reason;
        ParakeetSessionSetup s = f.setup();
        s.plan.mechanism = VocabularyMechanism::decoderBiasing;
        auto context = std::make_shared<FakeSpeechEngine::FakeContext>();
        s.vocabulary =
            PreparedVocabulary(std::shared_ptr<platform::PhraseBoostingContext>(context));
        auto session = f.session(s);
        const auto t = f.transcribe(*session);
        expectShape(t, 10);
        EXPECT_EQ(t.text, "call postgress now") << c.name;
        const auto& a = *t.vocabularyApplication;
        EXPECT_EQ(a.state, c.state) << c.name;
        EXPECT_EQ(a.matchedTerms, c.matched) << c.name;
        EXPECT_EQ(a.message, c.message) << c.name;
        EXPECT_EQ(a.failedResourceModelID, c.blamed) << c.name;
        EXPECT_EQ(a.timing.preparationDuration, 0.5) << c.name;
        EXPECT_EQ(f.progress, (std::vector<std::string>{"Running Decoder vocabulary"})) << c.name;
        EXPECT_EQ(f.recognizer->passes.back().boosting, context) << c.name;
        EXPECT_EQ(f.recognizer->passes.back().layers, 2) << c.name;

        // After a boosting failure the session never boosts again.
        const bool failed = c.failed.value_or(false);
        EXPECT_EQ(f.recognizer->jointUnloads, failed ? 1 : 0) << c.name;
        f.progress.clear();
        const auto later = f.transcribe(*session, 10, true);
        if (failed) {
            EXPECT_EQ(later.vocabularyApplication->message, stoppedEarlier) << c.name;
            EXPECT_EQ(f.recognizer->passes.back().boosting, nullptr) << c.name;
            EXPECT_TRUE(f.progress.empty()) << c.name;
        } else {
            EXPECT_EQ(later.vocabularyApplication->state, c.state) << c.name;
        }
    }
}

TEST(ParakeetSession, AuxiliaryRoad) {
    struct Case {
        std::string name;
        double duration;
        std::function<void(Fixture&)> arrange;
        std::string text;
        State state;
        std::optional<std::string> message;
        std::vector<std::string> applied;
        std::optional<std::size_t> replacements;
        bool ranCTC;
    };
    const auto candidate = [](std::int64_t from, std::int64_t to, std::string term) {
        platform::AcousticCandidate c;
        c.spokenPhrase = "postgress";
        c.term = std::move(term);
        c.phraseSimilarity = 0.8F;
        c.termScore = -5;
        c.originalScore = -9;
        c.boost = 2;
        c.wordSpan = {1, 2};
        c.textSpan = platform::IndexRange{from, to};
        c.rescorerAccepted = true;
        return c;
    };
    const auto withEvidence = [candidate](Fixture& f) {
        f.speech.resampled = std::vector<float>(16000, 0.1F);
        f.speech.evidence = {
            "call postgress now", {"call", "postgress", "now"}, {candidate(5, 14, "postgres")}};
    };
    const std::vector<Case> cases = {
        {"rescoredApplies",
         10,
         withEvidence,
         "call postgres now",
         State::applied,
         std::nullopt,
         {"postgres"},
         1,
         true},
        {"rescoredWithoutChange",
         10,
         [](Fixture& f) {
             f.speech.resampled = std::vector<float>(16000, 0.1F);
             f.speech.evidence = {"call postgress now", {"call", "postgress", "now"}, {}};
         },
         "call postgress now",
         State::noChange,
         std::nullopt,
         {},
         0,
         true},
        {"exactlyTheLimitIsRescored",
         300,
         withEvidence,
         "call postgres now",
         State::applied,
         std::nullopt,
         {"postgres"},
         1,
         true},
        {"longRecordingSkipsCTC",
         300.5,
         withEvidence,
         "call postgress now",
         State::failed,
         "Dictionary assistance was skipped to keep this long recording memory-bounded.",
         {},
         std::nullopt,
         false},
        {"unknownDurationSkipsCTC",
         std::nan(""),
         withEvidence,
         "call postgress now",
         State::failed,
         "Dictionary assistance was skipped to keep this long recording memory-bounded.",
         {},
         std::nullopt,
         false},
        {"noSamplesNoLogProbabilities",
         10,
         [](Fixture&) {},
         "call postgress now",
         State::failed,
         "CTC inference completed without acoustic log probabilities.",
         {},
         std::nullopt,
         false},
        {"noTokenTimingsWins",
         10,
         [](Fixture& f) {
             f.speech.recognition.tokenTimings = std::vector<platform::TokenTiming>{};
         },
         "call postgress now",
         State::failed,
         "Primary ASR completed without token timings required for acoustic rescoring.",
         {},
         std::nullopt,
         false},
        {"resamplingFails",
         10,
         [](Fixture& f) {
             f.speech.resampleError = std::make_exception_ptr(SpeechRecognizerError(
                 SpeechRecognizerFailure::fileAccessFailed, "The recording cannot be read."));
         },
         "call postgress now",
         State::failed,
         "The recording cannot be read.",
         {},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.arrange(f);
        ParakeetSessionSetup s = f.setup();
        s.plan.mechanism = VocabularyMechanism::auxiliaryCTC;
        s.vocabulary = PreparedVocabulary(f.auxiliary());
        auto session = f.session(s);
        const auto t = f.transcribe(*session, c.duration);
        const auto& a = *t.vocabularyApplication;
        EXPECT_EQ(t.text, c.text) << c.name;
        EXPECT_EQ(t.unmodifiedText, "call postgress now") << c.name;
        EXPECT_EQ(a.state, c.state) << c.name;
        EXPECT_EQ(a.message, c.message) << c.name;
        EXPECT_EQ(a.appliedTerms, c.applied) << c.name;
        EXPECT_EQ(t.nativeVocabularyTermsApplied, c.applied) << c.name;
        EXPECT_EQ(a.acousticReplacements.has_value(), c.replacements.has_value()) << c.name;
        if (c.replacements) {
            EXPECT_EQ(a.acousticReplacements->size(), *c.replacements) << c.name;
        }
        EXPECT_EQ(!f.speech.windowsPredicted.empty(), c.ranCTC) << c.name;
        if (c.ranCTC) {
            // One second of audio in one zero-padded window.
            EXPECT_EQ(f.speech.windowsPredicted[0],
                      (std::pair<std::size_t, std::int64_t>{240000, 16000}))
                << c.name;
        }
        const bool ranRoad = c.duration <= 300;
        EXPECT_EQ(f.progress.size(), ranRoad ? 1U : 0U) << c.name;
        ASSERT_EQ(t.segments.size(), 1U);
        EXPECT_EQ(t.segments[0].text, c.text);
    }
}

TEST(ParakeetSession, FailuresThatEndTheCall) {
    {
        Fixture f;
        f.speech.recognitionError = std::make_exception_ptr(
            SpeechRecognizerError(SpeechRecognizerFailure::processingFailed, "Decoder failed."));
        ParakeetSessionSetup s = f.setup();
        s.vocabulary = PreparedVocabulary(f.auxiliary());
        auto session = f.session(s);
        auto handle = f.start(*session, 10);
        EXPECT_THROW(handle.result(), SpeechRecognizerError);
    }
    {
        // A cancellation reaching the CTC child is a cancellation, never a transcript.
        Fixture f;
        f.speech.resampleError = std::make_exception_ptr(CancellationError());
        ParakeetSessionSetup s = f.setup();
        s.vocabulary = PreparedVocabulary(f.auxiliary());
        auto session = f.session(s);
        auto handle = f.start(*session, 10);
        EXPECT_THROW(handle.result(), CancellationError);
    }
}

TEST(ParakeetSession, RunCTCChoosesWindowsByLength) {
    for (auto [samples, windows] : std::vector<std::pair<std::size_t, std::size_t>>{
             {1, 1}, {240000, 1}, {240001, 2}, {448001, 3}}) {
        Fixture f;
        f.speech.resampled = std::vector<float>(samples, 0.1F);
        auto handle =
            spawn(f.executor, ParakeetSession::runCTC(f.auxiliary(), "/a.wav", f.speech, f.clock));
        f.executor.runUntilIdle();
        const auto result = handle.result();
        EXPECT_EQ(f.speech.windowsPredicted.size(), windows) << samples;
        EXPECT_EQ(result.value.audioSamplesUsed, static_cast<std::int64_t>(samples)) << samples;
        EXPECT_GE(result.value.totalFrames, 1) << samples;
    }
}

} // namespace
} // namespace vell
