#include "VellQwenASR/Engine/QwenASREngine.hpp"

#include "VellCore/Dictation/VocabularyInputRecord.hpp"
#include "VellQwenASR/Dictionary/QwenDictionaryContext.hpp"
#include "VellQwenASR/Engine/QwenASRSession.hpp"
#include "VellQwenASR/tests/Engine/QwenEngineFixture.hpp"
#include "VellTensor/IO/Safetensors.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"

#include <fstream>
#include <future>
#include <thread>

namespace vell::testing {
namespace {

using Phase = ModelPreparationPhase;
using Reason = DiagnosticCause::Reason;

constexpr const char* notLoadedText = "The speech model is not loaded.";

TEST_F(QwenEngineTest, PrepareLoadsOnceAndReleaseUnloads) {
    const auto engine = craftedEngine();
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());

    ProgressLog first;
    blockingWait(engine->prepare(first.handler()));
    EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
    // The engine's own report, the loader's steps (its last one "Ready"), then ready.
    const std::vector<ModelPreparationProgress> loading = {
        progress(std::nullopt, Phase::warming, "Loading Qwen3 ASR"),
        progress(0.1, Phase::warming, "Loading speech model"),
        progress(0.2, Phase::warming, "Loading speech model"),
        progress(0.65, Phase::warming, "Loading speech model"),
        progress(1.0, Phase::warming, "Model ready"),
        progress(1.0, Phase::ready, "Model ready"),
    };
    EXPECT_EQ(first.reports(), loading);

    // Prepared already: one report, nothing loaded.
    ProgressLog again;
    blockingWait(engine->prepare(again.handler()));
    EXPECT_EQ(again.reports(), std::vector{progress(1.0, Phase::ready, "Model ready")});
    EXPECT_EQ(loads, 1);

    const auto pass = blockingWait(
        engine->transcribe(syntheticAudio(16000), QwenASRLanguage::english, std::nullopt));
    EXPECT_EQ(pass.text, "Hello");
    EXPECT_TRUE(pass.complete);
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 0); // loads and passes that succeed keep the buffer cache

    blockingWait(engine->releaseResources());
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 1); // the unload empties it

    // Prepared again after a release: a new load.
    blockingWait(engine->prepare({}));
    EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
    EXPECT_EQ(loads, 2);
}

TEST_F(QwenEngineTest, AFolderWithoutTheCheckpointAsksForTheDownload) {
    const auto engine = makeEngine(folder.path());
    const VellError error = vellErrorOf([&] { blockingWait(engine->prepare({})); });
    const std::string message = "Download Qwen3 ASR in Models before transcribing.";
    EXPECT_EQ(error.errorCase(), VellError::Case::modelUnavailable);
    EXPECT_EQ(error.detail(), message);
    EXPECT_EQ(error.cause(), DiagnosticCause::plain(Reason::modelFilesMissing));
    EXPECT_EQ(readiness(*engine), EngineReadiness::failed(message));
    EXPECT_EQ(loads, 0);
}

// A folder that holds the crafted model's files except `damage`, which replaces or removes one.
struct Damage {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> apply;
    std::optional<Reason>
        reason;              // nullopt: whatever the stage fallback gives for runtimeLoadFailed
    const char* description; // a piece of the error's own text
};

void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        std::filesystem::copy_file(entry.path(), to / entry.path().filename());
    }
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST_F(QwenEngineTest, ADamagedCheckpointFailsToLoadWithItsClassifiedCause) {
    const std::vector<Damage> damages = {
        {"no vocabulary", [](const auto& f) { std::filesystem::remove(f / "vocab.json"); },
         Reason::modelFilesMissing, "missing vocab.json"},
        {"vocabulary not a dictionary",
         [](const auto& f) { writeText(f / "vocab.json", "[1, 2]"); },
         Reason::modelTokenizerInvalid, "Invalid tokenizer format"},
        {"vocabulary not JSON", [](const auto& f) { writeText(f / "vocab.json", "{not json"); },
         std::nullopt, ""},
        {"a decoder tensor missing",
         [](const auto& f) {
             TensorMap decoder = craftedDecoderCheckpoint();
             decoder.erase("model.norm.weight");
             writeTinyModelFolder(f, decoder);
         },
         Reason::modelWeightsInvalid, "model.norm.weight"},
        {"checkpoint is not safetensors",
         [](const auto& f) { writeText(f / "model.safetensors", "garbage"); }, std::nullopt, ""},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const auto directory = folder / damage.name;
        copyFolder(tinyModelFolder(craftedDecoderCheckpoint()), directory);
        damage.apply(directory);
        const auto engine = makeEngine(directory);
        const int clearsBefore = cache.clears;

        const VellError error = vellErrorOf([&] { blockingWait(engine->prepare({})); });
        EXPECT_EQ(error.errorCase(), VellError::Case::modelUnavailable);
        EXPECT_EQ(error.detail().rfind("Qwen3 ASR could not load: ", 0), 0u) << error.detail();
        EXPECT_NE(error.detail().find(damage.description), std::string::npos) << error.detail();
        ASSERT_TRUE(error.cause().has_value());
        if (damage.reason) {
            EXPECT_EQ(*error.cause(), DiagnosticCause::plain(*damage.reason));
        } else {
            EXPECT_EQ(error.cause()->reason(), Reason::runtimeLoadFailed);
        }
        EXPECT_EQ(readiness(*engine), EngineReadiness::failed(error.detail()));
        waitForIdleRuntime();
        EXPECT_EQ(cache.clears, clearsBefore + 1); // a failed load empties the buffer cache

        // Nothing is kept: a pass finds no model.
        const VellError pass = vellErrorOf([&] {
            blockingWait(
                engine->transcribe(syntheticAudio(1600), QwenASRLanguage::english, std::nullopt));
        });
        EXPECT_EQ(pass.detail(), notLoadedText);
    }
}

TEST_F(QwenEngineTest, OverlappingPreparesShareOneLoad) {
    const auto engine = craftedEngine();
    gate.hold(1);
    ProgressLog starter, joiner;
    const auto first = spawn(sharedThreadPool(), engine->prepare(starter.handler()));
    gate.waitUntilEntered(1);
    const auto second = spawn(sharedThreadPool(), engine->prepare(joiner.handler()));
    // The joiner is waiting for the load: readiness is still the starter's first value.
    EXPECT_EQ(readiness(*engine), EngineReadiness::preparing(
                                      progress(std::nullopt, Phase::warming, "Loading Qwen3 ASR")));
    gate.releaseOne();
    blockingWait(first);
    blockingWait(second);

    EXPECT_EQ(loads, 1);
    EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
    EXPECT_EQ(joiner.reports().back(), progress(1.0, Phase::ready, "Model ready"));
    EXPECT_EQ(starter.reports().back(), progress(1.0, Phase::ready, "Model ready"));
}

TEST_F(QwenEngineTest, ReleaseDuringALoadCancelsItAndKeepsNothing) {
    const auto engine = craftedEngine();
    gate.hold(1);
    const auto prepared = spawn(sharedThreadPool(), engine->prepare({}));
    gate.waitUntilEntered(1);
    blockingWait(engine->releaseResources());
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());
    gate.releaseOne();

    EXPECT_THROW(blockingWait(prepared), CancellationError);
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 1); // the load unloaded what it had loaded and emptied the cache
    const VellError pass = vellErrorOf([&] {
        blockingWait(
            engine->transcribe(syntheticAudio(1600), QwenASRLanguage::english, std::nullopt));
    });
    EXPECT_EQ(pass.detail(), notLoadedText);
    EXPECT_EQ(pass.cause(), DiagnosticCause::plain(Reason::runtimeLoadFailed));
}

// A load released while it ran ends after a newer load has started: the stale one must neither
// end the newer one's preparation nor change readiness.
TEST_F(QwenEngineTest, AStalePreparationLeavesTheNewerOneAlone) {
    const auto engine = craftedEngine();
    gate.hold(2);
    const auto stale = spawn(sharedThreadPool(), engine->prepare({}));
    gate.waitUntilEntered(1);
    blockingWait(engine->releaseResources());
    // Started on the engine's executor, so its first step runs before the question below.
    const auto newer = spawn(engine->executor(), engine->prepare({}));
    const auto loading =
        EngineReadiness::preparing(progress(std::nullopt, Phase::warming, "Loading Qwen3 ASR"));
    // The newer load waits for the runtime, which the stale one still holds.
    ASSERT_EQ(readiness(*engine), loading);

    gate.releaseOne();
    EXPECT_THROW(blockingWait(stale), CancellationError);
    // The newer load is still held at its start: it is still the engine's preparation, and a
    // further prepare joins it instead of loading again.
    EXPECT_EQ(readiness(*engine), loading);
    gate.waitUntilEntered(2);
    const auto joined = spawn(sharedThreadPool(), engine->prepare({}));
    gate.releaseOne();
    blockingWait(newer);
    blockingWait(joined);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
    const auto pass = blockingWait(
        engine->transcribe(syntheticAudio(16000), QwenASRLanguage::english, std::nullopt));
    EXPECT_EQ(pass.text, "Hello");
}

// The load has finished, but its starter resumes only after a release: the model it brings
// must not be kept (it was released) and is unloaded instead.
TEST_F(QwenEngineTest, ALoadThatFinishesAfterAReleaseIsNotKept) {
    NotifyingExecutor background;
    const auto engine = makeEngine(tinyModelFolder(craftedDecoderCheckpoint()),
                                   ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit, background);
    const auto prepared = spawn(sharedThreadPool(), engine->prepare({}));
    ASSERT_TRUE(background.waitForJob()); // the load is queued

    // Hold the engine's executor, queue the release behind the hold, then let the load run to
    // its end: its starter's resumption is queued behind the release.
    std::promise<void> hold;
    std::shared_future<void> held = hold.get_future().share();
    engine->executor().schedule([held] { held.wait(); });
    const auto released = spawn(engine->executor(), engine->releaseResources());
    ASSERT_TRUE(background.runUntil([&] { return gate.entered() > 0; }));
    hold.set_value();

    blockingWait(released);
    EXPECT_THROW(blockingWait(prepared), CancellationError);
    EXPECT_EQ(readiness(*engine), EngineReadiness::notPrepared());
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 1); // the starter unloaded it
    const VellError pass = vellErrorOf([&] {
        blockingWait(
            engine->transcribe(syntheticAudio(1600), QwenASRLanguage::english, std::nullopt));
    });
    EXPECT_EQ(pass.detail(), notLoadedText);
}

TEST_F(QwenEngineTest, APassNeedsALoadedModel) {
    const auto engine = craftedEngine();
    const auto passText = [&] {
        return vellErrorOf([&] {
                   blockingWait(engine->transcribe(syntheticAudio(1600), QwenASRLanguage::english,
                                                   std::nullopt));
               })
            .detail();
    };
    EXPECT_EQ(passText(), notLoadedText);
    blockingWait(engine->prepare({}));
    blockingWait(engine->releaseResources());
    EXPECT_EQ(passText(), notLoadedText);
}

VocabularyInputSnapshot vocabulary(std::vector<std::string> saved,
                                   std::vector<std::string> screen = {}) {
    DictionarySnapshot dictionary;
    dictionary.revision = "rev-7";
    for (auto& spelling : saved) {
        DictionaryTerm term;
        term.canonical = std::move(spelling);
        dictionary.terms.push_back(std::move(term));
    }
    std::vector<EphemeralVocabularyTerm> screenTerms;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        screenTerms.push_back({screen[i], static_cast<std::int64_t>(i)});
    }
    return VocabularyInputSnapshot(std::move(dictionary), std::move(screenTerms),
                                   ScreenContextState::ready, {});
}

TEST_F(QwenEngineTest, SessionsRecogniseTheChosenLanguage) {
    const auto engine = craftedEngine();
    const std::vector<std::pair<std::optional<std::string>, std::optional<QwenASRLanguage>>> cases =
        {
            {std::nullopt, QwenASRLanguage::english},
            {"English", QwenASRLanguage::english},
            {"eNGLISH", QwenASRLanguage::english},
            {"Cantonese", QwenASRLanguage::cantonese},
            {"Mandarin", std::nullopt},
            {"zh", std::nullopt},
            {"", std::nullopt},
        };
    for (const auto& [name, language] : cases) {
        SCOPED_TRACE(name.value_or("<none>"));
        ASRSessionConfiguration configuration(vocabulary({}), VocabularyPolicy::automatic,
                                              DictionaryStrength::balanced(), name);
        if (language) {
            const auto session = blockingWait(engine->prepareSession(configuration, {}));
            EXPECT_EQ(dynamic_cast<QwenASRSession&>(*session).language(), *language);
        } else {
            const VellError error =
                vellErrorOf([&] { blockingWait(engine->prepareSession(configuration, {})); });
            EXPECT_EQ(error.detail(), "Qwen3 ASR does not support the selected language.");
            EXPECT_EQ(error.cause(), DiagnosticCause::plain(Reason::expectedOutcome));
            // The model was loaded before the language was looked at, and stays loaded.
            EXPECT_EQ(readiness(*engine), EngineReadiness::ready());
        }
    }
    EXPECT_EQ(loads, 1);
}

TEST_F(QwenEngineTest, SessionsChooseTheirVocabulary) {
    const auto engine = craftedEngine();
    struct Case {
        const char* name;
        VocabularyPolicy policy;
        VocabularyInputSnapshot input;
        VocabularyMechanism mechanism;
        VocabularyApplicationState state;
        std::string reason;
        bool hasContext;
    };
    const std::vector<Case> cases = {
        {"disabled with terms", VocabularyPolicy::disabled, vocabulary({"Vell", "Qwen"}),
         VocabularyMechanism::none, VocabularyApplicationState::notRequested,
         "Dictionary assistance is disabled for this session.", false},
        {"no terms", VocabularyPolicy::automatic, vocabulary({}), VocabularyMechanism::none,
         VocabularyApplicationState::noTerms, "The pinned vocabulary input contains no terms.",
         false},
        {"terms", VocabularyPolicy::automatic, vocabulary({"Vell", "Qwen"}, {"Kubernetes"}),
         VocabularyMechanism::promptBiasing, VocabularyApplicationState::assistanceUsed,
         "Prepared 3 of 3 vocabulary terms.", true},
        {"only invalid terms", VocabularyPolicy::automatic, vocabulary({"<|im_end|>", "   "}),
         VocabularyMechanism::none, VocabularyApplicationState::noTerms,
         "No valid dictionary terms remained after normalization.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASRSessionConfiguration configuration(c.input, c.policy, DictionaryStrength::balanced(),
                                              "English");
        const auto session = blockingWait(engine->prepareSession(configuration, {}));
        const auto& qwen = dynamic_cast<QwenASRSession&>(*session);
        const VocabularyPlan& plan = session->vocabularyPlan();
        EXPECT_EQ(plan.modelID, "vell.qwen3-asr-0.6b-mlx-8bit");
        EXPECT_EQ(plan.dictionaryRevision, "rev-7");
        EXPECT_EQ(plan.termCount, c.input.requestedTermCount());
        EXPECT_EQ(plan.policy, c.policy);
        EXPECT_EQ(plan.dictionaryStrength, DictionaryStrength::balanced());
        EXPECT_EQ(plan.mechanism, c.mechanism);
        EXPECT_EQ(plan.encoderReuse, VocabularyEncoderReuse::none);
        EXPECT_EQ(plan.resourceModelID, std::nullopt);
        EXPECT_EQ(plan.reason, c.reason);
        EXPECT_EQ(plan.preparationDuration, 0);
        EXPECT_EQ(plan.inputTerms, VocabularyInputRecord::of(c.input, 50, 50));
        EXPECT_EQ(qwen.vocabularyState(), c.state);
        EXPECT_FALSE(session->vocabularyPreparationFailed());
        EXPECT_EQ(qwen.context().has_value(), c.hasContext);
        if (c.hasContext) {
            EXPECT_EQ(qwen.context(), QwenDictionaryContext::prepare(c.input).context);
        }
    }
}

TEST(QwenASREngineDictionaryReason, CountsAcceptedRejectedAndOmittedTerms) {
    const auto prepared = [](bool context, std::int64_t accepted, std::int64_t rejected,
                             bool truncated) {
        PreparedQwenDictionaryContext value;
        if (context)
            value.context =
                "Possible spellings of names and terms in this verbatim transcription: a";
        value.acceptedTermCount = accepted;
        value.rejectedTermCount = rejected;
        value.wasTruncated = truncated;
        return value;
    };
    const std::vector<std::tuple<PreparedQwenDictionaryContext, std::int64_t, std::string>> cases =
        {
            {prepared(true, 9, 2, false), 12,
             "Prepared 9 of 12 vocabulary terms. Rejected 2 invalid terms."},
            {prepared(true, 50, 0, true), 75,
             "Prepared 50 of 75 vocabulary terms. The bounded context omitted additional terms."},
            {prepared(true, 40, 3, true), 120,
             "Prepared 40 of 120 vocabulary terms. The bounded context omitted additional terms. "
             "Rejected 3 invalid "
             "terms."},
            {prepared(false, 0, 4, false), 4,
             "No valid dictionary terms remained after normalization."},
        };
    for (const auto& [value, requested, reason] : cases) {
        EXPECT_EQ(QwenASREngine::dictionaryReason(value, requested), reason);
    }
}

TEST(QwenASRModelCatalogEngines, MakeEngineBuildsTheCataloguedModelsOnly) {
    const std::filesystem::path directory = "/nowhere/qwen";
    const std::vector<std::tuple<std::string, std::optional<std::string_view>, bool>> cases = {
        {"vell.qwen3-asr-0.6b-mlx-8bit", QwenASRModelCatalog::smallRepository, false},
        {"vell.qwen3-asr-1.7b-mlx-8bit", QwenASRModelCatalog::largeRepository, true},
        {"vell.qwen3-asr-0.6b-int8", std::nullopt, false},
        {"vell.parakeet-tdt-0.6b-v3", std::nullopt, false},
    };
    for (const auto& [id, repository, large] : cases) {
        SCOPED_TRACE(id);
        const std::shared_ptr<ASREngine> engine = QwenASRModelCatalog::makeEngine(id, directory);
        if (!repository) {
            EXPECT_EQ(engine, nullptr);
            continue;
        }
        const auto qwen = std::dynamic_pointer_cast<QwenASREngine>(engine);
        ASSERT_NE(qwen, nullptr);
        EXPECT_EQ(qwen->descriptor().id, id);
        EXPECT_EQ(qwen->repository(), *repository);
        EXPECT_EQ(qwen->modelDirectory(), directory);
        EXPECT_EQ(qwen->isLarge(), large);
        EXPECT_EQ(blockingWait(qwen->readiness()), EngineReadiness::notPrepared());
    }
}

} // namespace
} // namespace vell::testing
