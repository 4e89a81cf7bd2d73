#include "ParakeetEngineFixture.hpp"

#include "VellPlatform/SpeechEngine/LinuxSpeechEngine.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"

#include <functional>
#include <map>

namespace vell::testing {
namespace {

using platform::testing::FakeSpeechEngine;

std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

template <class T> std::exception_ptr failureOf(const TaskHandle<T>& handle) {
    try {
        handle.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(ParakeetEngine, ConcurrentCallersShareOneLoad) {
    ParakeetEngineFixture f;
    f.speech.parakeetGate = OneShot<void>();
    auto first = f.prepare();
    auto second = f.prepare();
    f.executor.runUntilIdle();
    EXPECT_EQ(f.speech.parakeetLoads.size(), 1U);
    const ModelPreparationProgress checking{std::nullopt, ModelPreparationPhase::checking,
                                            "Checking Parakeet English"};
    EXPECT_EQ(f.readiness(), EngineReadiness::preparing(checking));
    // The joining caller is told where the load stands.
    EXPECT_EQ(f.progress, (std::vector<ModelPreparationProgress>{checking, checking}));

    f.speech.parakeetGate->resolve();
    f.executor.runUntilIdle();
    ASSERT_TRUE(first.isDone() && second.isDone());
    EXPECT_NO_THROW(first.result());
    EXPECT_NO_THROW(second.result());
    const ModelPreparationProgress ready{1.0, ModelPreparationPhase::ready, "Model ready"};
    EXPECT_EQ(f.progress,
              (std::vector<ModelPreparationProgress>{checking, checking, ready, ready}));
    EXPECT_EQ(f.readiness(), EngineReadiness::ready());
    ASSERT_EQ(f.speech.recognizers.size(), 1U);
    EXPECT_EQ(f.speech.recognizers[0]->settings,
              ParakeetEngine::primaryASRConfig(platform::ParakeetModelVersion::englishV2));

    // Already prepared: only the final progress again, nothing loaded.
    f.progress.clear();
    f.run(f.engine->prepare(f.recorder()));
    EXPECT_EQ(f.progress, (std::vector<ModelPreparationProgress>{ready}));
    EXPECT_EQ(f.speech.parakeetLoads.size(), 1U);
}

TEST(ParakeetEngine, FailedLoadIsReportedAndTriedAgain) {
    ParakeetEngineFixture f;
    f.speech.parakeetLoadError = std::make_exception_ptr(
        SpeechRecognizerError(SpeechRecognizerFailure::modelLoadFailed, "The model did not load."));
    f.speech.parakeetGate = OneShot<void>();
    auto starter = f.prepare();
    auto joiner = f.prepare();
    f.executor.runUntilIdle();
    f.speech.parakeetGate->resolve();
    f.executor.runUntilIdle();
    for (const auto& handle : {starter, joiner}) {
        ASSERT_TRUE(handle.isDone());
        try {
            handle.result();
            ADD_FAILURE() << "prepared";
        } catch (const SpeechRecognizerError& error) {
            // The speech engine's error, unchanged.
            EXPECT_EQ(error.errorCase(), SpeechRecognizerFailure::modelLoadFailed);
        }
    }
    EXPECT_EQ(f.readiness(), EngineReadiness::failed("The model did not load."));

    f.speech.parakeetGate.reset();
    f.speech.parakeetLoadError = nullptr;
    f.run(f.engine->prepare(f.recorder()));
    EXPECT_EQ(f.readiness(), EngineReadiness::ready());
    EXPECT_EQ(f.speech.parakeetLoads.size(), 2U);
}

TEST(ParakeetEngine, ReleaseWhilePreparingCancelsTheLoad) {
    ParakeetEngineFixture f;
    f.speech.parakeetGate = OneShot<void>();
    auto starter = f.prepare();
    auto joiner = f.prepare();
    f.executor.runUntilIdle();
    f.run(f.engine->releaseResources());
    f.executor.runUntilIdle();
    for (const auto& handle : {starter, joiner}) {
        ASSERT_TRUE(handle.isDone());
        EXPECT_TRUE(isCancellation(failureOf(handle)));
    }
    // A cancellation is no failure: the engine is simply not prepared.
    EXPECT_EQ(f.readiness(), EngineReadiness::notPrepared());
    EXPECT_TRUE(f.speech.recognizers.empty());

    f.speech.parakeetGate.reset();
    f.run(f.engine->prepare(f.recorder()));
    EXPECT_EQ(f.readiness(), EngineReadiness::ready());
    EXPECT_EQ(f.speech.parakeetLoads.size(), 2U);
}

// On Linux the compiled model bundles cannot load: readiness says so in the system's words, and
// a session is never made.
TEST(ParakeetEngine, LinuxBackendRefusesCompiledBundles) {
    ManualExecutor executor;
    ManualClock clock;
    platform::LinuxSpeechEngine speech;
    auto engine = std::dynamic_pointer_cast<ParakeetEngine>(LocalASRModelCatalog::makeEngine(
        ASRModelIDs::parakeetV3, std::filesystem::path("/models/v3"), std::nullopt, std::nullopt,
        {speech, executor, executor, clock}));
    ASSERT_NE(engine, nullptr);
    const std::string sentence =
        "This model is a compiled model bundle that cannot run on this system.";
    auto prepared = spawn(executor, engine->prepare(nullptr));
    auto session = spawn(executor, engine->prepareSession(ASRSessionConfiguration::fromDictionary(
                                                              dictionary("r1", {"Kubernetes"}),
                                                              VocabularyPolicy::automatic,
                                                              DictionaryStrength(50), std::nullopt),
                                                          nullptr));
    executor.runUntilIdle();
    ASSERT_TRUE(prepared.isDone() && session.isDone());
    EXPECT_EQ(messageOf(failureOf(prepared)), sentence);
    EXPECT_EQ(messageOf(failureOf(session)), sentence);
    auto readiness = spawn(executor, engine->readiness());
    executor.runUntilIdle();
    EXPECT_EQ(readiness.result(), EngineReadiness::failed(sentence));
    auto released = spawn(executor, engine->releaseResources());
    executor.runUntilIdle();
}

struct SessionCase {
    std::string name;
    std::string_view model;
    std::function<ASRSessionConfiguration()> configuration;
    std::function<void(ParakeetEngineFixture&)> arrange;
    VocabularyMechanism mechanism;
    std::string reason; // a prefix of the plan's reason
    VocabularyApplicationState state;
    std::optional<std::string> blamed;
    std::int64_t termCount;
    std::string message = {}; // a prefix of the session's message when it failed
};

ASRSessionConfiguration saved(std::vector<std::string> terms, std::int64_t strength = 50,
                              std::optional<VocabularyMechanism> requested = std::nullopt) {
    return ASRSessionConfiguration::fromDictionary(
        dictionary("rev-1", std::move(terms)), VocabularyPolicy::automatic,
        DictionaryStrength(strength), std::nullopt, requested);
}

const std::string failedReason = "Vocabulary assistance failed; primary ASR continued.";

class SessionOutcomes : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionOutcomes, ChoosesTheVocabularyRoadPerModel) {
    const SessionCase& c = GetParam();
    ParakeetEngineFixture f(c.model);
    if (c.arrange) {
        c.arrange(f);
    }
    auto session = f.runSession(c.configuration());
    ASSERT_NE(session, nullptr);
    const VocabularyPlan& plan = session->vocabularyPlan();
    EXPECT_EQ(plan.mechanism, c.mechanism);
    EXPECT_EQ(plan.reason.rfind(c.reason, 0), 0U) << plan.reason;
    EXPECT_EQ(plan.termCount, c.termCount);
    EXPECT_EQ(plan.modelID, std::string(c.model));
    EXPECT_EQ(session->setup().noVocabularyState, c.state);
    EXPECT_EQ(session->vocabularyPreparationFailed(),
              c.state == VocabularyApplicationState::failed);
    EXPECT_EQ(session->setup().noVocabularyFailedResourceModelID, c.blamed);
    EXPECT_NE(session->setup().noVocabularyMessage.value_or("").find(c.message), std::string::npos)
        << session->setup().noVocabularyMessage.value_or("");
    EXPECT_EQ(session->setup().vocabulary.has_value(),
              plan.usesModelVocabulary() && c.state != VocabularyApplicationState::failed);
    EXPECT_EQ(session->meetingPolicy(), ParakeetEngine::meetingPolicy());
    EXPECT_NE(session->setup().manager, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionOutcomes,
    ::testing::Values(
        SessionCase{"strengthZeroIsDisabled", ASRModelIDs::parakeetV2,
                    [] { return saved({"Vell"}, 0); }, nullptr, VocabularyMechanism::none,
                    "Model vocabulary assistance is disabled for this session.",
                    VocabularyApplicationState::notRequested, std::nullopt, 1},
        SessionCase{"noTerms", ASRModelIDs::parakeetV2, [] { return saved({}); }, nullptr,
                    VocabularyMechanism::none, "The pinned vocabulary input contains no terms.",
                    VocabularyApplicationState::noTerms, std::nullopt, 0},
        SessionCase{"japaneseIsUnsupported", ASRModelIDs::parakeetJapanese,
                    [] {
                        return saved({"Vell", "Tokyo"});
                    },
                    nullptr, VocabularyMechanism::none,
                    "This model does not support custom vocabulary.",
                    VocabularyApplicationState::notRequested, std::nullopt, 2},
        SessionCase{"promptBiasingIsRefused", ASRModelIDs::parakeetV2,
                    [] { return saved({"Vell"}, 50, VocabularyMechanism::promptBiasing); }, nullptr,
                    VocabularyMechanism::decoderBiasing, failedReason,
                    VocabularyApplicationState::failed, std::nullopt, 1,
                    VellError::vocabularyFailure(
                        std::string(ASRModelIDs::parakeetV2), VocabularyMechanism::promptBiasing,
                        "rev-1",
                        "The preferred vocabulary strategy is unavailable or missing. Adapter "
                        "configuration must be fixed; no alternate strategy was selected.",
                        std::nullopt)
                        .what()},
        SessionCase{"englishUsesTheDecoder", ASRModelIDs::parakeetV2,
                    [] { return saved({"Vell"}); }, nullptr, VocabularyMechanism::decoderBiasing,
                    "NeMo TurboBias 2.0 reuses", VocabularyApplicationState::notRequested,
                    std::nullopt, 1},
        SessionCase{
            "skippedPhrasesAreCounted", ASRModelIDs::parakeetV2,
            [] {
                return saved({"Vell", "\u2603"});
            },
            [](auto& f) { f.speech.skippedPhrases = 1; }, VocabularyMechanism::decoderBiasing,
            std::string("NeMo TurboBias 2.0 reuses the primary TDT encoder and decoder state. A "
                        "full-softmax probability bound skips the optional joint whenever its "
                        "result cannot change the winner. 1 unsupported dictionary entries were "
                        "skipped."),
            VocabularyApplicationState::notRequested, std::nullopt, 2},
        SessionCase{"multilingualUsesAuxiliaryCTC", ASRModelIDs::parakeetV3,
                    [] { return saved({"Vell"}); }, nullptr, VocabularyMechanism::auxiliaryCTC,
                    "This Parakeet TDT model requires separate acoustic CTC evidence.",
                    VocabularyApplicationState::notRequested, std::nullopt, 1},
        SessionCase{"smallEnglishSkipsTheBundledHead", ASRModelIDs::parakeetTDTCTC110M,
                    [] { return saved({"Vell"}); }, nullptr, VocabularyMechanism::auxiliaryCTC,
                    "This model bundles a CTC head", VocabularyApplicationState::notRequested,
                    std::nullopt, 1},
        SessionCase{
            "missingTurboBiasBlamesNobody", ASRModelIDs::parakeetV2, [] { return saved({"Vell"}); },
            [](auto& f) { f.make(ASRModelIDs::parakeetV2, true, false); },
            VocabularyMechanism::decoderBiasing, failedReason, VocabularyApplicationState::failed,
            std::nullopt, 1, "The optional TurboBias model is not installed."},
        SessionCase{
            "missingAuxiliaryFolder", ASRModelIDs::parakeetV3, [] { return saved({"Vell"}); },
            [](auto& f) { f.make(ASRModelIDs::parakeetV3, false, true); },
            VocabularyMechanism::auxiliaryCTC, failedReason, VocabularyApplicationState::failed,
            std::nullopt, 1, "The optional vocabulary model is not installed."},
        SessionCase{
            "ctcLoadFailureBlamesTheBooster", ASRModelIDs::parakeetV3,
            [] { return saved({"Vell"}); },
            [](auto& f) {
                f.speech.ctcLoadError = std::make_exception_ptr(SpeechRecognizerError(
                    SpeechRecognizerFailure::modelLoadFailed, "CTC model did not load."));
            },
            VocabularyMechanism::auxiliaryCTC, failedReason, VocabularyApplicationState::failed,
            std::string(VocabularyModelIDs::parakeetCTC110MBooster), 1, "CTC model did not load."},
        SessionCase{"phraseBoostingErrorBlamesNobody", ASRModelIDs::parakeetV2,
                    [] { return saved({"Vell"}); },
                    [](auto& f) {
                        f.speech.contextError = std::make_exception_ptr(
                            platform::PhraseBoostingError("Unusable phrase list."));
                    },
                    VocabularyMechanism::decoderBiasing, failedReason,
                    VocabularyApplicationState::failed, std::nullopt, 1, "Unusable phrase list."},
        SessionCase{"untokenizableTermFailsTheList", ASRModelIDs::parakeetV3,
                    [] {
                        return saved({"Vell", "\u2603"});
                    },
                    [](auto& f) { f.speech.untokenizable = {"\u2603"}; },
                    VocabularyMechanism::auxiliaryCTC, failedReason,
                    VocabularyApplicationState::failed, std::nullopt, 2}),
    [](const auto& info) { return info.param.name; });

TEST(ParakeetEngine, UntokenizableTermNamesTheReason) {
    ParakeetEngineFixture f(ASRModelIDs::parakeetV3);
    f.speech.untokenizable = {"\u2603"};
    auto handle =
        spawn(f.executor,
              f.engine->prepareAuxiliaryVocabulary("rev", {{term("Vell"), 1}, {term("\u2603"), 1}},
                                                   DictionaryStrength(50), true));
    f.executor.runUntilIdle();
    try {
        handle.result();
        ADD_FAILURE() << "prepared";
    } catch (const VellError& error) {
        ASSERT_TRUE(error.vocabularyFailure().has_value());
        EXPECT_EQ(error.vocabularyFailure()->reason,
                  "At least one dictionary term could not be tokenized.");
        EXPECT_EQ(error.vocabularyFailure()->mechanism, VocabularyMechanism::auxiliaryCTC);
        EXPECT_EQ(error.cause(),
                  DiagnosticCause::plain(DiagnosticCause::Reason::vocabularyTokenizerFailed));
    }
    EXPECT_TRUE(f.engine->vocabularyCacheOrder().empty());
}

TEST(ParakeetEngine, ScreenTermsUseTheirOwnRecognizerAndAreNeverCached) {
    ParakeetEngineFixture f(ASRModelIDs::parakeetV2);
    const auto withScreen = [] {
        return ASRSessionConfiguration(VocabularyInputSnapshot(dictionary("rev", {"Vell"}),
                                                               {{"Grafana", 0}},
                                                               ScreenContextState::ready, {}),
                                       VocabularyPolicy::automatic);
    };
    auto first = f.runSession(withScreen());
    auto second = f.runSession(withScreen());
    ASSERT_EQ(f.speech.recognizers.size(), 2U); // primary and one screen recogniser
    const auto& screen = f.speech.recognizers[1];
    EXPECT_EQ(first->setup().manager, screen);
    EXPECT_EQ(second->setup().manager, screen);
    ASSERT_EQ(screen->contextsMade.size(), 2U);
    // Sorted for preparation; the screen term weighs 0.5.
    EXPECT_EQ(screen->contextsMade[0]->phrases, (std::vector<std::string>{"Grafana", "Vell"}));
    EXPECT_EQ(screen->contextsMade[0]->weights, (std::vector<float>{0.5F, 1.0F}));
    EXPECT_TRUE(f.engine->turboBiasCacheOrder().empty());

    // Saved terms only: the primary recogniser, and the second session comes from the cache
    // although the joint is loaded again.
    const ASRSessionConfiguration savedOnly = saved({"Vell"});
    auto plain = f.runSession(savedOnly);
    auto again = f.runSession(savedOnly);
    const auto& primary = f.speech.recognizers[0];
    EXPECT_EQ(plain->setup().manager, primary);
    EXPECT_EQ(primary->contextsMade.size(), 1U);
    EXPECT_EQ(primary->jointLoads.size(), 2U);
    EXPECT_EQ(primary->contextsMade[0]->weights, std::nullopt);
    EXPECT_EQ(primary->contextsMade[0]->settings.alpha, 1.0F);
}

TEST(ParakeetEngine, AuxiliaryCacheEvictsInInsertionOrder) {
    ParakeetEngineFixture f(ASRModelIDs::parakeetV3);
    // One saved term per dictionary, the same record each time it is offered.
    std::map<int, DictionaryTerm> saved;
    const auto prepare = [&](int n) {
        if (!saved.contains(n)) {
            saved.emplace(n, term("term" + std::to_string(n)));
        }
        std::vector<WeightedVocabularyTerm> terms = {{saved.at(n), 1}};
        return f.run(f.engine->prepareAuxiliaryVocabulary(
            "rev-" + std::to_string(n), std::move(terms), DictionaryStrength(50), true));
    };
    // The same terms in another order make the same key.
    std::vector<WeightedVocabularyTerm> ab = {{term("alpha"), 1}, {term("beta 2"), 1}};
    auto one =
        f.run(f.engine->prepareAuxiliaryVocabulary("rev-1", ab, DictionaryStrength(50), true));
    auto oneAgain = f.run(f.engine->prepareAuxiliaryVocabulary("rev-1", {ab[1], ab[0]},
                                                               DictionaryStrength(50), true));
    EXPECT_EQ(one, oneAgain);
    EXPECT_EQ(one->terms, (std::vector<std::string>{"alpha", "beta 2"}));
    EXPECT_EQ(f.speech.rescorers.size(), 1U);
    EXPECT_EQ(f.speech.ctcLoads.size(), 1U);
    ASSERT_EQ(f.speech.spotters.size(), 1U);
    EXPECT_EQ(f.speech.spotters[0]->blankID, 1024);

    std::vector<std::shared_ptr<const PreparedAuxiliaryVocabulary>> prepared{one};
    for (int n = 2; n <= 8; ++n) {
        prepared.push_back(prepare(n));
    }
    // A hit on the second does not protect it.
    EXPECT_EQ(prepare(2), prepared[1]);
    EXPECT_EQ(f.speech.rescorers.size(), 8U);
    prepare(9); // evicts the first
    EXPECT_EQ(f.engine->vocabularyCacheOrder().size(), 8U);
    EXPECT_EQ(f.engine->vocabularyCacheOrder().front().revision, "rev-2");
    prepare(10); // evicts the second
    EXPECT_EQ(f.engine->vocabularyCacheOrder().front().revision, "rev-3");
    EXPECT_NE(
        f.run(f.engine->prepareAuxiliaryVocabulary("rev-1", ab, DictionaryStrength(50), true)),
        one);
    EXPECT_NE(prepare(2), prepared[1]);
    EXPECT_EQ(f.speech.ctcLoads.size(), 1U);
}

TEST(ParakeetEngine, TurboBiasCacheKeepsOnlyTheLatestContext) {
    ParakeetEngineFixture f(ASRModelIDs::parakeetV2);
    f.run(f.engine->prepare(nullptr));
    auto recognizer = f.speech.recognizers[0];
    const DictionaryTerm vell = term("Vell");
    const auto prepare = [&](std::string revision) {
        std::vector<WeightedVocabularyTerm> terms = {{vell, 1}};
        return f.run(f.engine->prepareTurboBiasVocabulary(
            std::move(revision), std::move(terms), DictionaryStrength(100), recognizer, true));
    };
    auto first = prepare("a");
    EXPECT_EQ(prepare("a"), first);
    auto second = prepare("b");
    EXPECT_NE(second, first);
    EXPECT_NE(prepare("a"), first);
    EXPECT_EQ(f.engine->turboBiasCacheOrder().size(), 1U);
    EXPECT_EQ(recognizer->jointLoads.size(), 4U);
    EXPECT_EQ(recognizer->contextsMade.back()->settings.alpha, 2.0F);
}

TEST(ParakeetEngine, ReleaseWhileLoadingTheAuxiliaryBase) {
    ParakeetEngineFixture f(ASRModelIDs::parakeetV3);
    f.speech.ctcGate = OneShot<void>();
    std::vector<WeightedVocabularyTerm> terms = {{term("Vell"), 1}};
    auto first = spawn(
        f.executor, f.engine->prepareAuxiliaryVocabulary("r", terms, DictionaryStrength(50), true));
    auto second = spawn(f.executor, f.engine->prepareAuxiliaryBase());
    f.executor.runUntilIdle();
    EXPECT_EQ(f.speech.ctcLoads.size(), 1U); // shared by both callers
    f.run(f.engine->releaseResources());
    f.executor.runUntilIdle();
    EXPECT_TRUE(isCancellation(failureOf(first)));
    EXPECT_TRUE(isCancellation(failureOf(second)));
    f.speech.ctcGate.reset();
    f.run(f.engine->prepareAuxiliaryVocabulary("r", terms, DictionaryStrength(50), true));
    EXPECT_EQ(f.speech.ctcLoads.size(), 2U);
}

TEST(ParakeetEngine, LanguageHintOnlyForMultilingualModels) {
    struct Case {
        std::string_view model;
        std::optional<std::string> language;
        std::optional<platform::SpeechLanguage> hint;
    };
    const std::vector<Case> cases = {
        {ASRModelIDs::parakeetV2, "English", std::nullopt},
        {ASRModelIDs::parakeetV3, "English", platform::SpeechLanguage{"en"}},
        {ASRModelIDs::parakeetUltra, "gErMaN", platform::SpeechLanguage{"de"}},
        {ASRModelIDs::parakeetV3, "Klingon", std::nullopt},
        {ASRModelIDs::parakeetV3, "Maltese", std::nullopt}, // the engine does not know "mt"
        {ASRModelIDs::parakeetV3, std::nullopt, std::nullopt},
        {ASRModelIDs::parakeetJapanese, "English", std::nullopt},
    };
    for (const Case& c : cases) {
        ParakeetEngineFixture f(c.model);
        EXPECT_EQ(f.engine->languageHint(c.language), c.hint) << c.model;
    }
}

TEST(ParakeetEngine, StrategySelectionNeverFallsBack) {
    ParakeetEngineFixture f(ASRModelIDs::parakeetTDTCTC110M);
    // The bundled head is listed but unavailable, so it is refused rather than replaced.
    EXPECT_THROW(f.engine->selectedStrategy(VocabularyMechanism::modelBundledCTCHead, "r"),
                 VellError);
    const auto chosen = f.engine->selectedStrategy(std::nullopt, "r");
    EXPECT_EQ(chosen.detail,
              "Explicit compatibility route until true shared-head inference is public.");
    ParakeetEngineFixture japanese(ASRModelIDs::parakeetJapanese);
    try {
        japanese.engine->selectedStrategy(std::nullopt, "r");
        ADD_FAILURE() << "selected";
    } catch (const VellError& error) {
        EXPECT_EQ(error.vocabularyFailure()->reason,
                  "The model adapter declares no preferred vocabulary strategy.");
    }
}

} // namespace
} // namespace vell::testing

namespace vell::testing {
namespace {

// From the catalog to a transcript: the engine's session recognises with the prepared
// auxiliary vocabulary and rewrites the text through the arbitrator.
TEST(ParakeetEngine, SessionsTranscribeWithTheirPreparedVocabulary) {
    ParakeetEngineFixture f(ASRModelIDs::parakeetV3);
    f.speech.recognition.text = "call postgress now";
    f.speech.recognition.tokenTimings = std::vector<platform::TokenTiming>{
        {"call", 1, 0, 0.3, 0.9F}, {"postgress", 2, 0.3, 0.9, 0.5F}, {"now", 3, 0.9, 1.1, 0.9F}};
    f.speech.resampled = std::vector<float>(32000, 0.1F);
    platform::AcousticCandidate candidate;
    candidate.spokenPhrase = "postgress";
    candidate.term = "Postgres";
    candidate.phraseSimilarity = 0.8F;
    candidate.termScore = -5;
    candidate.originalScore = -9;
    candidate.boost = 2;
    candidate.wordSpan = {1, 2};
    candidate.textSpan = platform::IndexRange{5, 14};
    candidate.rescorerAccepted = true;
    f.speech.evidence = {"call postgress now", {"call", "postgress", "now"}, {candidate}};

    auto session = f.runSession(saved({"Postgres"}));
    CapturedAudioArtifact audio;
    audio.fileURL = URL::fileURL("/recordings/take.wav");
    audio.duration = 2;
    const TranscriptArtifact transcript = f.run(session->transcribe(audio, nullptr));
    EXPECT_EQ(transcript.text, "call Postgres now");
    EXPECT_EQ(transcript.vocabularyApplication->state, VocabularyApplicationState::applied);
    EXPECT_EQ(transcript.vocabularyApplication->plan, session->vocabularyPlan());
    EXPECT_EQ(transcript.adapterVersion, "VellSpeech@7");
    ASSERT_EQ(f.speech.rescorers.size(), 1U);
    ASSERT_EQ(f.speech.rescorers[0]->calls.size(), 1U);
    EXPECT_FLOAT_EQ(f.speech.rescorers[0]->calls[0].contextBiasWeight, 3.0F);
    EXPECT_DOUBLE_EQ(f.speech.rescorers[0]->calls[0].margin, 0.1);
    EXPECT_FLOAT_EQ(f.speech.rescorers[0]->calls[0].minimumSimilarity, 0.55F);
}

} // namespace
} // namespace vell::testing
