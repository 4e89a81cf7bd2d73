#include "VellCohereASR/tests/Engine/CohereEngineFixture.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/testing/Waiting.hpp"

namespace vell {
namespace {

using testing::CohereEngineTest;

ASRSessionConfiguration configuration(std::optional<std::string> language,
                                      std::vector<std::string> saved = {},
                                      VocabularyPolicy policy = VocabularyPolicy::automatic,
                                      std::int64_t strength = 50,
                                      std::optional<VocabularyMechanism> mechanism = std::nullopt,
                                      std::vector<std::string> screen = {}) {
    DictionarySnapshot dictionary;
    dictionary.revision = "r1";
    for (auto& text : saved) {
        DictionaryTerm term;
        term.id = UUID::random();
        term.canonical = std::move(text);
        dictionary.terms.push_back(std::move(term));
    }
    std::vector<EphemeralVocabularyTerm> screenTerms;
    for (auto& text : screen) {
        EphemeralVocabularyTerm term;
        term.canonical = std::move(text);
        screenTerms.push_back(std::move(term));
    }
    return ASRSessionConfiguration(
        VocabularyInputSnapshot(
            std::move(dictionary), std::move(screenTerms),
            screen.empty() ? ScreenContextState::disabled : ScreenContextState::ready, {}),
        policy, DictionaryStrength(strength), std::move(language), mechanism);
}

std::shared_ptr<CohereASRSession> session(CohereASREngine& engine, ASRSessionConfiguration c) {
    return std::dynamic_pointer_cast<CohereASRSession>(
        blockingWait(engine.prepareSession(std::move(c), {})));
}

TEST_F(CohereEngineTest, UnsupportedLanguagesFailBeforeAnyLoad) {
    const auto engine = makeEngine();
    for (const char* language : {"Japanese", "ja-JP", "Klingon"}) {
        const auto error = testing::vellErrorOf(
            [&] { blockingWait(engine->prepareSession(configuration(language), {})); });
        EXPECT_EQ(error.errorCase(), VellError::Case::modelUnavailable);
        EXPECT_NE(std::string(error.what())
                      .find("Cohere Transcribe does not support the selected language."),
                  std::string::npos);
    }
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());
    // No language is English; a locale-like hint resolves too.
    EXPECT_EQ(session(*engine, configuration(std::nullopt))->language(), CohereLanguage::english);
    EXPECT_EQ(session(*engine, configuration("pt-BR"))->language(), CohereLanguage::portuguese);
    EXPECT_EQ(loads, 1);
}

TEST_F(CohereEngineTest, ConcurrentPreparationsShareOneLoad) {
    const auto engine = makeEngine();
    gate.hold();
    std::mutex mutex;
    std::vector<ModelPreparationProgress> reports;
    const ModelPreparationProgressHandler log = [&](const ModelPreparationProgress& progress) {
        std::lock_guard lock(mutex);
        reports.push_back(progress);
    };
    const auto first = spawn(sharedThreadPool(), engine->prepare(log));
    gate.waitUntilEntered(1);
    const auto second = spawn(sharedThreadPool(), engine->prepare({}));
    EXPECT_EQ(readiness(*engine).kind(), EngineReadiness::Case::preparing);
    gate.open();
    blockingWait(first);
    blockingWait(second);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "Loading Cohere Transcribe");
    EXPECT_EQ(reports[0].phase, ModelPreparationPhase::warming);
    EXPECT_EQ(reports[0].fractionCompleted, std::nullopt);
    EXPECT_EQ(reports[1].message, "Model ready");
    EXPECT_EQ(reports[1].fractionCompleted, 1.0);
}

TEST_F(CohereEngineTest, OneCallersCancellationLeavesTheSharedLoadRunning) {
    const auto engine = makeEngine();
    gate.hold();
    const auto cancelled = spawn(sharedThreadPool(), engine->prepare({}));
    gate.waitUntilEntered(1);
    const auto other = spawn(sharedThreadPool(), engine->prepare({}));
    cancelled.cancel();
    gate.open();
    EXPECT_THROW(blockingWait(cancelled), CancellationError);
    EXPECT_NO_THROW(blockingWait(other));
    EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
    EXPECT_EQ(loads, 1);
}

TEST_F(CohereEngineTest, AReleaseDuringALoadMakesItStale) {
    const auto engine = makeEngine();
    gate.hold();
    const auto preparing = spawn(sharedThreadPool(), engine->prepare({}));
    gate.waitUntilEntered(1);
    const auto releasing = spawn(sharedThreadPool(), engine->releaseResources());
    // The release has begun once the readiness left `preparing`; it then waits for the lease.
    ASSERT_TRUE(
        testing::eventually([&] { return readiness(*engine) == EngineReadiness::notPrepared(); }));
    gate.open();
    EXPECT_THROW(blockingWait(preparing), CancellationError);
    blockingWait(releasing);
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());
    EXPECT_GE(cache.clears.load(), 1); // the failed load and the release empty the cache
}

TEST_F(CohereEngineTest, AFailedLoadIsReportedAndRetried) {
    const auto engine = makeEngine();
    loadFailure = std::make_exception_ptr(CohereTranscribeError::missingFile("config.json"));
    EXPECT_THROW(blockingWait(engine->prepare({})), CohereTranscribeError);
    EXPECT_EQ(readiness(*engine),
              EngineReadiness::failed("The installed Cohere model is missing config.json."));
    loadFailure = nullptr;
    blockingWait(engine->prepare({}));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
    blockingWait(engine->releaseResources());
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());
}

TEST_F(CohereEngineTest, DictionaryPlansFollowPolicyStrengthAndMechanism) {
    const auto engine = makeEngine();
    struct Row {
        const char* name;
        ASRSessionConfiguration config;
        VocabularyApplicationState state;
        std::string reason;
        VocabularyMechanism mechanism;
        bool dictionary;
    };
    const Row rows[] = {
        {"disabled", configuration("en", {"Vell"}, VocabularyPolicy::disabled),
         VocabularyApplicationState::notRequested, "Dictionary assistance is off.",
         VocabularyMechanism::none, false},
        {"strength 0", configuration("en", {"Vell"}, VocabularyPolicy::automatic, 0),
         VocabularyApplicationState::notRequested, "Dictionary assistance is off.",
         VocabularyMechanism::none, false},
        {"prompt biasing",
         configuration("en", {"Vell"}, VocabularyPolicy::automatic, 50,
                       VocabularyMechanism::promptBiasing),
         VocabularyApplicationState::notRequested,
         "The requested Dictionary mechanism is unavailable for Cohere.", VocabularyMechanism::none,
         false},
        {"no terms", configuration("en"), VocabularyApplicationState::noTerms,
         "The vocabulary input has no terms.", VocabularyMechanism::none, false},
        {"assisted", configuration("en", {"Vell", "Cohere"}),
         VocabularyApplicationState::notRequested, "Experimental Cohere Dictionary assistance.",
         VocabularyMechanism::decoderBiasing, true},
    };
    for (const auto& row : rows) {
        const auto s = session(*engine, row.config);
        EXPECT_EQ(s->vocabularyState(), row.state) << row.name;
        EXPECT_EQ(s->vocabularyPlan().reason, row.reason) << row.name;
        EXPECT_EQ(s->vocabularyPlan().mechanism, row.mechanism) << row.name;
        EXPECT_EQ(s->dictionary() != nullptr, row.dictionary) << row.name;
        EXPECT_EQ(s->vocabularyPlan().encoderReuse,
                  row.dictionary ? VocabularyEncoderReuse::sharedEncoderOutput
                                 : VocabularyEncoderReuse::none)
            << row.name;
        EXPECT_EQ(s->vocabularyPlan().dictionaryStrength, row.config.dictionaryStrength);
        EXPECT_FALSE(s->vocabularyPreparationFailed());
    }
    EXPECT_EQ(session(*engine, configuration("en", {"Vell"}, VocabularyPolicy::disabled))
                  ->vocabularyPlan()
                  .termCount,
              1);
}

TEST_F(CohereEngineTest, SavedTermDictionariesAreCachedScreenTermsAreNot) {
    const auto engine = makeEngine();
    session(*engine, configuration("en", {"Vell"}));
    session(*engine, configuration("en", {"Vell"}));
    EXPECT_EQ(dictionaryBuilds, 1);
    session(*engine,
            configuration("en", {"Vell"}, VocabularyPolicy::automatic, 50, std::nullopt, {"Zed"}));
    session(*engine,
            configuration("en", {"Vell"}, VocabularyPolicy::automatic, 50, std::nullopt, {"Zed"}));
    EXPECT_EQ(dictionaryBuilds, 3);
    session(*engine, configuration("en", {"Vell"})); // the saved-term entry is still cached
    EXPECT_EQ(dictionaryBuilds, 3);
    session(*engine, configuration("en", {"Vell"}, VocabularyPolicy::automatic, 100));
    EXPECT_EQ(dictionaryBuilds, 4);
    EXPECT_EQ(lastAlpha, 2.0f);
    session(*engine, configuration("en", {"Vell"}, VocabularyPolicy::automatic, 25));
    EXPECT_EQ(lastAlpha, 0.5f);
    blockingWait(engine->releaseResources());
    session(*engine, configuration("en", {"Vell"}, VocabularyPolicy::automatic, 25));
    EXPECT_EQ(dictionaryBuilds, 6);
}

TEST_F(CohereEngineTest, DictionaryFailuresLeaveOrdinaryRecognition) {
    const auto engine = makeEngine();
    skippedTerms = 2;
    EXPECT_EQ(session(*engine, configuration("en", {"Vell"}))->vocabularyPlan().reason,
              "Experimental Cohere Dictionary assistance. Skipped 2 unsupported terms.");
    dictionaryFailure = std::make_exception_ptr(std::runtime_error("graph refused"));
    const auto failed = session(*engine, configuration("en", {"Other"}));
    EXPECT_TRUE(failed->vocabularyPreparationFailed());
    EXPECT_EQ(failed->vocabularyState(), VocabularyApplicationState::failed);
    EXPECT_EQ(failed->vocabularyPlan().reason,
              "Dictionary preparation failed; ordinary transcription remains available.");
    EXPECT_EQ(failed->vocabularyPlan().mechanism, VocabularyMechanism::decoderBiasing);
    EXPECT_EQ(failed->vocabularyPlan().encoderReuse, VocabularyEncoderReuse::none);
    EXPECT_FALSE(failed->dictionary());
    dictionaryFailure = std::make_exception_ptr(CancellationError());
    EXPECT_THROW(session(*engine, configuration("en", {"Third"})), CancellationError);
}

TEST(CohereASRModelCatalog, DescribesTheOneModelAndItsLanguages) {
    const auto& languages = CohereASRModelCatalog::supportedLanguages();
    EXPECT_EQ(languages.size(), 13u);
    EXPECT_EQ(std::find(languages.begin(), languages.end(), CohereLanguage::japanese),
              languages.end());
    const auto descriptor = CohereASRModelCatalog::descriptor("vell.cohere-transcribe-mlx-5bit");
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->displayName, "Cohere Transcribe");
    EXPECT_EQ(descriptor->vocabularySupport, VocabularySupport::nativeDecoderBiasing);
    EXPECT_EQ(descriptor->approximateDownloadBytes, 1736052409);
    EXPECT_EQ(descriptor->supportedLanguages->front(), "Arabic");
    EXPECT_EQ(descriptor->supportedLanguages->back(), "Vietnamese");
    EXPECT_EQ(descriptor->vocabularyCapabilities->strategies.front().detail,
              "Experimental Dictionary assistance, measured on a small English corpus.");
    for (const char* retired : {"vell.cohere-transcribe-mlx-8bit", "vell.cohere-transcribe-q8"}) {
        EXPECT_FALSE(CohereASRModelCatalog::descriptor(retired)) << retired;
        EXPECT_FALSE(CohereASRModelCatalog::makeEngine(retired, "/nowhere")) << retired;
    }
    EXPECT_TRUE(CohereASRModelCatalog::makeEngine("vell.cohere-transcribe-mlx-5bit", "/nowhere"));
}

} // namespace
} // namespace vell
