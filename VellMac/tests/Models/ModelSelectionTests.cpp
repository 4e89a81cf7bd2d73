// The model-selection members as state machines over a scripted store and gated engines on the
// manual main executor: first launch with nothing installed, selection while a download runs,
// switching while speech work holds the model, repair after a load failure, removal of the
// selected model, the clean-up model's held-back install, voice detection and diarization.

#include "ModelSelectionFakes.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::FakeASREngine;
using testing::FakeDiarizationEngine;
using testing::FakeModelStore;
using testing::FakeVADEngine;
using testing::Log;

const std::string small = "vell.qwen3-asr-0.6b-mlx-8bit";
const std::string large = "vell.qwen3-asr-1.7b-mlx-8bit";
const std::string parakeet = "vell.parakeet-tdt-0.6b-v2";
const std::string cohere = "vell.cohere-transcribe-mlx-5bit";
const std::string vad = "vell.silero-vad-v6";
const std::string cleanup = "vell.z1-eroz-mlx-4bit";
const std::string speakers = "vell.pyannote-offline-vbx";

ASRModelDescriptor descriptor(const std::string& id, std::vector<std::string> languages,
                              std::optional<std::string> unavailable = std::nullopt) {
    ASRModelDescriptor d;
    d.id = id;
    d.displayName = id;
    d.languages = std::move(languages);
    d.unavailableReason = std::move(unavailable);
    return d;
}

ModelAssetState downloading(std::int64_t done, std::int64_t total) {
    DownloadProgress progress;
    progress.completedBytes = done;
    progress.totalBytes = total;
    progress.bytesPerSecond = 10;
    return ModelAssetState::downloading(progress);
}

const ModelPreparationProgress* progressOf(const EngineReadiness& readiness) {
    return readiness.progress();
}

struct Fixture {
    Fixture() : settings(defaults) {
        settings.selectedASRModelID = small;
        settings.transcriptionLanguage = std::string("English");
        settings.selectedDiarizationModelID = std::nullopt;
        store->addManifest(small, ModelRuntimeKind::mlx);
        store->addManifest(large, ModelRuntimeKind::mlx);
        store->addManifest(parakeet, ModelRuntimeKind::coreML);
        store->addManifest(vad, std::nullopt);
        store->addManifest(cleanup, ModelRuntimeKind::mlx);
        store->addManifest(speakers, std::nullopt);
        selection = ModelSelection::make(ModelSelection::Environment{
            .main = main,
            .settings = settings,
            .store = store,
            .modelDescriptors = {descriptor(parakeet, {"English"}, "Cannot run here."),
                                 descriptor(small, {"English", "German"}),
                                 descriptor(large, {"English", "Japanese"})},
            .diarizationDescriptors = {DiarizationModelDescriptor{.id = speakers}},
            .vadEngine = vadEngine,
            .recordEvent =
                [this](std::string_view kind, std::string_view detail) {
                    log.push_back(std::string(kind) + " " + std::string(detail));
                },
            .now = [] { return Date(5000); },
            .hostMacOSMajorVersion = 0,
            .physicalMemoryBytes = std::int64_t(32) << 30,
            .analysisRunning = [this] { return analysisRunning; },
            .speechWorkHoldsModel = {},
            .languageModelMemoryPressure = {},
        });
        AppModelFeatures features;
        ModelSelection::connectFeatures(features, selection);
        features.foregroundSpeechWorkPreventsDeferredTranscription = [this] {
            return speechWorkRunning;
        };
        model = AppModel::make(AppModel::Dependencies{
            .main = main,
            .clock = clock,
            .continuousClock = nullptr,
            .today = [] { return Date(5000); },
            .settings = settings,
            .models = nullptr,
            .storageManager = nullptr,
            .permissionClient = {},
            .loginItem = nullptr,
            .memoryPressure = nullptr,
            .availableMicrophones = {},
            .background = &main,
            .recordEvent = {},
            .revealFolder = {},
            .features = features,
            .asrEngineFactory = [this](const std::string& id, const OptionalFolder& folder,
                                       const OptionalFolder&,
                                       const OptionalFolder&) -> std::shared_ptr<ASREngine> {
                if (!folder || id == parakeet) {
                    return nullptr;
                }
                auto engine = std::make_shared<FakeASREngine>(main, log, id);
                asrEngines.push_back(engine);
                return engine;
            },
            .diarizationEngineFactory = [this](const std::string& id, const OptionalFolder&)
                -> std::shared_ptr<DiarizationEngine> {
                auto engine = std::make_shared<FakeDiarizationEngine>(main, log, id);
                diarizationEngines.push_back(engine);
                return engine;
            },
            .cleanupEngineFactory = {},
            .makeDefaultCleanupEngine = {},
        });
        selection->attach(model);
    }
    // Lets every load and readiness check a test left waiting finish and drops the progress
    // handlers the fakes keep, so nothing outlives the fixture (a finished load may start the
    // next one, hence the rounds).
    ~Fixture() {
        auto release = [](auto& engine) {
            for (const auto& load : engine.everyLoad) {
                load.resolve();
            }
            engine.readinessGate.resolve();
            // The kept handler holds the engine through the load's closure: a cycle.
            engine.progress = {};
        };
        for (int round = 0; round < 4; ++round) {
            for (const auto& engine : asrEngines) {
                release(*engine);
            }
            for (const auto& engine : diarizationEngines) {
                release(*engine);
            }
            release(*vadEngine);
            clock->advance(100000);
            main.runUntilIdle();
        }
    }
    Log take() {
        main.runUntilIdle();
        return std::exchange(log, {});
    }
    EngineReadiness readiness(const std::string& id) const {
        const auto& map = model->modelReadiness.get();
        const auto found = map.find(id);
        return found == map.end() ? EngineReadiness::notPrepared() : found->second;
    }
    void publish() { selection->applyAvailability(store->map); }
    void holdModel(bool held) {
        speechWorkRunning = held;
        model->refreshASRModelSelectionAvailability();
    }

    Log log;
    ManualExecutor main;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0);
    InMemorySettingsStore defaults;
    AppSettings settings;
    std::shared_ptr<FakeModelStore> store = std::make_shared<FakeModelStore>(log);
    std::shared_ptr<FakeVADEngine> vadEngine = std::make_shared<FakeVADEngine>(main, log);
    std::vector<std::shared_ptr<FakeASREngine>> asrEngines;
    std::vector<std::shared_ptr<FakeDiarizationEngine>> diarizationEngines;
    std::shared_ptr<ModelSelection> selection;
    std::shared_ptr<AppModel> model;
    bool analysisRunning = false;
    bool speechWorkRunning = false;
};

TEST(ModelSelectionTest, firstLaunchWithNothingInstalled) {
    Fixture f;
    f.publish();
    EXPECT_EQ(f.selection->selectedModelIsDownloaded(), false);
    f.selection->prepareSupportingModels();
    EXPECT_EQ(f.take(), (Log{"install " + vad}));
    ASSERT_TRUE(f.model->pendingCleanupInstallDependencies);
    EXPECT_EQ(*f.model->pendingCleanupInstallDependencies, (std::set<std::string>{small, vad}));
    EXPECT_EQ(f.selection->cleanupModelInstallWaitMessage(), "Waiting for speech models");

    f.selection->prepareSelectedModel();
    f.selection->prepareSpeechDetectionModel();
    EXPECT_EQ(f.take(), (Log{"install " + small, "install " + vad}));
    EXPECT_EQ(f.model->modelPreparationStartedAt.get(), Date(5000));
    EXPECT_EQ(f.model->vadProgress.get()->message, "Starting voice detection download");

    // Downloads of unknown size show no fraction.
    f.store->setState(small, downloading(0, 0));
    f.store->setState(vad, downloading(150, 100));
    f.publish();
    EXPECT_EQ(progressOf(f.readiness(small))->fractionCompleted, std::nullopt);
    EXPECT_EQ(f.model->modelProgress.get()->message, "Downloading model files");
    EXPECT_EQ(f.model->vadProgress.get()->fractionCompleted, 1.0);
    EXPECT_EQ(f.model->vadProgress.get()->message, "Downloading voice detection");

    // The voice-detection model lands first: the clean-up install still waits.
    f.store->setState(vad, ModelAssetState::cold());
    f.publish();
    EXPECT_EQ(f.selection->cleanupModelInstallWaitMessage(), "Waiting for transcription model");
    EXPECT_EQ(f.model->vadReadiness.get(), EngineReadiness::notPrepared());
    f.take();

    // The recognition model lands: ready, figures cleared, the clean-up install released and
    // the background load started.
    f.store->setState(small, ModelAssetState::cold());
    f.publish();
    EXPECT_EQ(f.readiness(small), EngineReadiness::ready());
    EXPECT_EQ(f.model->modelProgress.get(), std::nullopt);
    EXPECT_EQ(f.model->modelDownloadMetrics.get(), std::nullopt);
    EXPECT_EQ(f.model->modelPreparationStartedAt.get(), std::nullopt);
    EXPECT_FALSE(f.model->pendingCleanupInstallDependencies);
    EXPECT_EQ(f.take(), (Log{"desire " + cleanup + " on", "asr " + small + ".prepare"}));
}

TEST(ModelSelectionTest, modelsThatCannotBeInstalledHereAreRefused) {
    const struct {
        std::string id;
        std::string phase;
        Log log;
    } cases[] = {
        {parakeet,
         "Cannot run here.",
         {"model_install_refused model=" + parakeet + " class=modelUnsupported"}},
        // Not built into this release: no descriptor and no manifest.
        {cohere, "This model is not available in this version of Vell One.", {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.selection->prepareModel(c.id);
        EXPECT_EQ(f.model->phase.get(), DictationPhase::failed(c.phase)) << c.id;
        EXPECT_EQ(f.take(), c.log) << c.id;
        EXPECT_EQ(f.model->modelPreparationStartedAt.get(), std::nullopt);
    }
}

TEST(ModelSelectionTest, selectionWhileADownloadRuns) {
    Fixture f;
    f.store->setState(small, downloading(40, 100));
    f.publish();
    EXPECT_EQ(f.model->modelDownloadMetrics.get(), (ModelDownloadMetrics{40, 100, 10.0}));
    EXPECT_EQ(progressOf(f.readiness(small))->fractionCompleted, 0.4);

    // Choosing another model moves the banner to it; the download keeps its readiness.
    f.store->setState(large, ModelAssetState::cold());
    f.selection->selectASRModel(large);
    EXPECT_EQ(f.settings.selectedASRModelID.get(), large);
    EXPECT_EQ(f.defaults.object("selectedASR"), SettingsValue(large));
    EXPECT_EQ(f.take(), (Log{"primary " + large, "asr " + large + ".readiness",
                             "asr " + large + ".prepare"}));
    f.store->setState(small, downloading(60, 100));
    f.publish();
    EXPECT_EQ(progressOf(f.readiness(small))->fractionCompleted, 0.6);
    // The banner follows the selected model, which is installed.
    EXPECT_EQ(f.model->modelDownloadMetrics.get(), std::nullopt);

    // Back to the downloading model: the large model's background load is cancelled and its
    // late progress and completion change nothing.
    const auto first = f.asrEngines.back();
    f.selection->selectASRModel(small);
    EXPECT_FALSE(f.selection->proactiveASRLoadTasks.contains(large));
    first->progress(ModelPreparationProgress{std::nullopt, ModelPreparationPhase::ready, "Ready"});
    f.take();
    EXPECT_EQ(f.readiness(large), EngineReadiness::ready()); // from the store's cold state
    f.store->setState(small, ModelAssetState::cold());
    f.publish();
    f.take();
    ASSERT_TRUE(f.selection->proactiveASRLoadTasks.contains(small));
    f.asrEngines.back()->progress(
        ModelPreparationProgress{0.5, ModelPreparationPhase::warming, "Loading"});
    f.main.runUntilIdle();
    EXPECT_EQ(progressOf(f.readiness(small))->message, "Loading");
    f.asrEngines.back()->finishLoad();
    f.main.runUntilIdle();
    EXPECT_EQ(f.readiness(small), EngineReadiness::ready());
    EXPECT_TRUE(f.selection->proactiveASRLoadTasks.empty());
    EXPECT_TRUE(f.selection->proactiveASRLoadGenerations.empty());
}

TEST(ModelSelectionTest, switchingWhileADictationPreparesIsRefused) {
    Fixture f;
    f.store->setState(small, ModelAssetState::cold());
    f.store->setState(large, ModelAssetState::cold());
    f.holdModel(true);
    ASSERT_FALSE(f.model->canSwitchASRModel.get());
    f.selection->selectASRModel(large);
    f.selection->selectTranscriptionLanguage("Japanese");
    f.selection->repairInstalledASRModel(small);
    EXPECT_EQ(f.settings.selectedASRModelID.get(), small);
    EXPECT_EQ(f.settings.transcriptionLanguage.get(), "English");
    EXPECT_EQ(f.take(), Log{});

    // Once the work ends, a language the model does not speak switches to a recommended one.
    f.holdModel(false);
    f.selection->selectTranscriptionLanguage("Japanese");
    EXPECT_EQ(f.settings.selectedASRModelID.get(), large);
    EXPECT_EQ(f.take(),
              (Log{"language_changed_model language=Japanese from=" + small + " to=" + large,
                   "primary " + large, "desire " + cleanup + " off", "asr " + large + ".prepare"}));
    EXPECT_FALSE(f.model->pendingCleanupInstallDependencies);
}

TEST(ModelSelectionTest, aReadinessProbeOfAReplacedEngineIsDropped) {
    Fixture f;
    f.selection->selectASRModel(large);
    f.asrEngines.back()->holdReadiness = true;
    f.asrEngines.back()->current = EngineReadiness::failed("stale");
    f.main.runUntilIdle();
    f.selection->selectASRModel(small);
    f.asrEngines.front()->readinessGate.resolve();
    f.main.runUntilIdle();
    EXPECT_EQ(f.readiness(large), EngineReadiness::notPrepared());
    EXPECT_EQ(f.model->asrEngineResidence->modelID, small);
    EXPECT_EQ(f.take(), (Log{"primary " + large, "asr " + large + ".readiness", "primary " + small,
                             "asr " + large + ".release", "asr " + small + ".readiness"}));
}

TEST(ModelSelectionTest, repairAfterALoadFailure) {
    for (const bool repairAccepted : {true, false}) {
        Fixture f;
        f.store->repairAccepted = repairAccepted;
        f.store->setState(small, ModelAssetState::cold());
        f.publish();
        f.take();
        f.asrEngines.back()->failLoad();
        f.main.runUntilIdle();
        EXPECT_EQ(f.readiness(small), EngineReadiness::failed("The model could not be loaded."));
        EXPECT_TRUE(f.selection->asrModelsNeedingAssetRepair.contains(small));

        // The next map keeps it flagged and does not load it again.
        f.publish();
        EXPECT_EQ(f.readiness(small), EngineReadiness::failed("Model files need to be checked."));
        EXPECT_EQ(f.take(), Log{});

        f.selection->prepareSelectedModel();
        EXPECT_EQ(f.model->modelPreparationStartedAt.get(), std::nullopt);
        EXPECT_FALSE(f.model->asrEngineResidence);
        EXPECT_EQ(f.take(), (Log{"repair " + small, "asr " + small + ".release"}));
        if (repairAccepted) {
            EXPECT_EQ(progressOf(f.readiness(small))->message, "Checking model files");
            EXPECT_EQ(f.model->modelProgress.get()->message, "Checking model files");
            EXPECT_FALSE(f.selection->asrModelsNeedingAssetRepair.contains(small));
            // The store reinstalls it; once cold again it loads with a new engine.
            f.store->setState(small, ModelAssetState::staged());
            f.publish();
            f.store->setState(small, ModelAssetState::cold());
            f.publish();
            EXPECT_EQ(f.take(), (Log{"asr " + small + ".prepare"}));
            EXPECT_EQ(f.asrEngines.size(), 2u);
        } else {
            EXPECT_EQ(f.readiness(small), EngineReadiness::failed("Model repair is unavailable."));
            EXPECT_EQ(f.model->modelProgress.get(), std::nullopt);
            EXPECT_TRUE(f.selection->asrModelsNeedingAssetRepair.contains(small));
        }
    }
}

TEST(ModelSelectionTest, loadFailuresFlagOnlyInstalledTensorLibraryModels) {
    const struct {
        std::string id;
        ModelAssetState state;
        bool flagged;
    } cases[] = {
        {small, ModelAssetState::cold(), true},
        {small, ModelAssetState::absent(), false},
        {parakeet, ModelAssetState::cold(), false},
        {vad, ModelAssetState::cold(), false}, // a manifest without runtime
    };
    for (const auto& c : cases) {
        Fixture f;
        f.store->setState(c.id, c.state);
        f.selection->recordASRLoadFailure(c.id, std::make_exception_ptr(testing::LoadFailed()));
        f.selection->recordASRLoadFailure(small, std::make_exception_ptr(CancellationError()));
        EXPECT_EQ(f.selection->asrModelsNeedingAssetRepair.contains(c.id), c.flagged) << c.id;
        EXPECT_EQ(f.readiness(c.id).kind(), EngineReadiness::Case::failed) << c.id;
    }
}

TEST(ModelSelectionTest, removalOfTheSelectedModel) {
    const struct {
        std::int64_t removed;
        std::int64_t leftBehind;
        std::string message;
        EngineReadiness readiness;
    } cases[] = {
        {2'500'000, 0, "Removed 2.5 MB", EngineReadiness::notPrepared()},
        {0, 0, "", EngineReadiness::notPrepared()},
        {100, 3, "Couldn\u2019t remove this model. Try again.", EngineReadiness::ready()},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.store->removedBytes = c.removed;
        f.store->removalLeavesFiles = c.leftBehind;
        f.store->setState(small, ModelAssetState::cold());
        f.publish();
        f.take();
        ASSERT_TRUE(f.selection->proactiveASRLoadTasks.contains(small));
        f.selection->removeDownloadedModel(small);
        EXPECT_TRUE(f.model->storage().storageIsWorking.get());
        EXPECT_FALSE(f.model->asrEngineResidence);
        EXPECT_TRUE(f.selection->proactiveASRLoadTasks.empty());
        // A second removal while one runs is refused.
        f.selection->removeDownloadedModel(small);
        // The engine lets go before the files are deleted.
        EXPECT_EQ(f.take(),
                  (Log{"beginRemoval " + small, "asr " + small + ".release", "remove " + small}));
        EXPECT_EQ(f.model->storage().storageMessage.get(), c.message);
        EXPECT_FALSE(f.model->storage().storageIsWorking.get());
        EXPECT_EQ(f.readiness(small), c.readiness);
    }
}

TEST(ModelSelectionTest, removalWaitsForQuietCaptureAndStorage) {
    const std::function<void(Fixture&)> busy[] = {
        [](Fixture& f) { f.model->phase = DictationPhase::recording(); },
        [](Fixture& f) { f.model->meetingPhase = MeetingCapturePhase::saving(); },
        [](Fixture& f) { f.analysisRunning = true; },
        [](Fixture& f) { f.model->commandWorkIsActive = true; },
        [](Fixture& f) { f.model->storage().storageIsWorking = true; },
    };
    for (const auto& makeBusy : busy) {
        Fixture f;
        f.store->setState(cleanup, ModelAssetState::cold());
        makeBusy(f);
        f.take();
        EXPECT_FALSE(f.selection->canRemoveDownloadedModels());
        f.selection->removeDownloadedModel(cleanup);
        EXPECT_EQ(f.take(), Log{});
    }
    Fixture f;
    f.store->setState(cleanup, ModelAssetState::cold());
    f.selection->removeDownloadedModel(cleanup);
    EXPECT_EQ(f.take(),
              (Log{"beginRemoval " + cleanup, "desire " + cleanup + " off", "remove " + cleanup}));
}

TEST(ModelSelectionTest, theCleanUpInstallWaitsForItsDependencies) {
    Fixture f;
    f.store->setState(small, ModelAssetState::cold());
    f.store->setState(vad, downloading(1, 2));
    f.selection->queueCleanupModelInstall({small, vad}, f.store->map);
    EXPECT_EQ(f.selection->cleanupModelInstallWaitMessage(), "Waiting for voice detection");
    f.store->setState(vad, ModelAssetState::failed(ModelStoreError::DiskFull{}));
    f.selection->installPendingCleanupModelIfDependenciesAreInstalled(f.store->map);
    EXPECT_TRUE(f.model->pendingCleanupInstallDependencies);
    f.selection->queueCleanupModelInstall({speakers}, f.store->map);
    EXPECT_EQ(f.selection->cleanupModelInstallWaitMessage(), "Waiting for speech models");
    EXPECT_EQ(f.take(), Log{});

    // An installed clean-up model releases the wait whatever the dependencies are.
    f.store->setState(cleanup, ModelAssetState::warm(WarmKey{}));
    f.selection->installPendingCleanupModelIfDependenciesAreInstalled(f.store->map);
    EXPECT_FALSE(f.model->pendingCleanupInstallDependencies);
    EXPECT_EQ(f.take(), (Log{"desire " + cleanup + " on"}));

    // A retry outside English clears the wait and queues nothing.
    f.selection->queueCleanupModelInstall({speakers}, ModelAvailabilityMap{});
    f.settings.transcriptionLanguage = std::string("German");
    f.selection->retryCleanupModelInstall();
    EXPECT_FALSE(f.model->pendingCleanupInstallDependencies);
    EXPECT_EQ(f.take(), (Log{"desire " + cleanup + " off"}));
}

TEST(ModelSelectionTest, aPendingCleanUpRepairWaitsForTheDictationToEnd) {
    Fixture f;
    f.selection->pendingCleanupModelRepairID = cleanup;
    f.selection->cleanupModelRepairInFlight = true;
    f.model->phase = DictationPhase::recording();
    f.selection->beginPendingCleanupModelRepairIfPossible();
    f.model->phase = DictationPhase::processing("Transcribing");
    f.selection->processingTaskChanged(false, true);
    f.model->phase = DictationPhase::succeeded("Done");
    f.selection->beginPendingCleanupModelRepairIfPossible();
    EXPECT_EQ(f.take(), Log{});
    f.selection->processingTaskChanged(true, false);
    EXPECT_EQ(f.take(), (Log{"repair " + cleanup}));
    EXPECT_FALSE(f.selection->pendingCleanupModelRepairID);

    // The repair is over only once a busy state was seen.
    f.store->setState(cleanup, ModelAssetState::cold());
    f.publish();
    EXPECT_TRUE(f.selection->cleanupModelRepairInFlight);
    f.store->setState(cleanup, ModelAssetState::staged());
    f.publish();
    f.store->setState(cleanup, ModelAssetState::cold());
    f.publish();
    EXPECT_FALSE(f.selection->cleanupModelRepairInFlight);
    EXPECT_FALSE(f.selection->cleanupModelRepairObservedBusy);

    // A refused repair is recorded.
    f.take();
    f.store->repairAccepted = false;
    f.selection->pendingCleanupModelRepairID = cleanup;
    f.selection->cleanupModelRepairInFlight = true;
    f.selection->beginPendingCleanupModelRepairIfPossible();
    EXPECT_FALSE(f.selection->cleanupModelRepairInFlight);
    EXPECT_EQ(f.take(), (Log{"repair " + cleanup, "dictation_cleanup_model_repair_failed model=" +
                                                      cleanup + " class=repairUnavailable"}));
}

TEST(ModelSelectionTest, writingStylesNeedTheCleanUpModelAndEnglish) {
    Fixture f;
    f.store->setState(cleanup, downloading(1, 2));
    f.selection->selectDictationStyle(DictationStyle::formal);
    EXPECT_EQ(f.settings.dictationStyle.get(), DictationStyle::none);
    f.store->setState(cleanup, ModelAssetState::cold());
    f.selection->selectDictationStyle(DictationStyle::formal);
    EXPECT_EQ(f.settings.dictationStyle.get(), DictationStyle::formal);
    f.settings.transcriptionLanguage = std::string("German");
    f.selection->selectDictationStyle(DictationStyle::email);
    EXPECT_EQ(f.settings.dictationStyle.get(), DictationStyle::formal);
    f.selection->selectDictationStyle(DictationStyle::none);
    EXPECT_EQ(f.settings.dictationStyle.get(), DictationStyle::none);
}

TEST(ModelSelectionTest, voiceDetectionLoadsAndIgnoresLateReports) {
    Fixture f;
    f.store->setState(vad, ModelAssetState::cold());
    f.model->vadReadiness = EngineReadiness::failed("earlier");
    f.selection->applyVADAvailability(ModelAssetState::warm(WarmKey{}));
    EXPECT_EQ(f.model->vadReadiness.get(), EngineReadiness::notPrepared());
    f.selection->prepareSpeechDetectionModel();
    EXPECT_EQ(f.model->vadProgress.get()->message, "Checking Silero VAD");
    f.take();
    f.vadEngine->finishLoad();
    f.main.runUntilIdle();
    EXPECT_EQ(f.model->vadReadiness.get(), EngineReadiness::ready());
    f.vadEngine->progress(
        ModelPreparationProgress{std::nullopt, ModelPreparationPhase::compiling, "late"});
    f.main.runUntilIdle();
    EXPECT_EQ(f.model->vadReadiness.get(), EngineReadiness::ready());
    f.selection->applyVADAvailability(ModelAssetState::cold());
    EXPECT_EQ(f.model->vadReadiness.get(), EngineReadiness::ready());

    // Downloading: nothing to do; a refused install is reported.
    f.store->setState(vad, downloading(1, 2));
    f.selection->prepareSpeechDetectionModel();
    EXPECT_EQ(f.take(), Log{});
    f.store->setState(vad, ModelAssetState::failed(ModelStoreError::DiskFull{}));
    f.store->installAccepted = false;
    f.selection->prepareSpeechDetectionModel();
    EXPECT_EQ(f.model->vadReadiness.get(),
              EngineReadiness::failed("The voice detection download is unavailable."));
}

TEST(ModelSelectionTest, diarizationPreparationLoadsOnceAndReleases) {
    for (const bool fails : {false, true}) {
        Fixture f;
        f.store->setState(speakers, ModelAssetState::cold());
        f.selection->selectDiarizationModel(speakers);
        f.main.runUntilIdle();
        f.selection->prepareSelectedDiarizationModel();
        EXPECT_FALSE(f.selection->canSwitchDiarizationModel());
        const auto engine = f.diarizationEngines.back();
        f.main.runUntilIdle();
        engine->progress(ModelPreparationProgress{std::nullopt, ModelPreparationPhase::ready, ""});
        f.main.runUntilIdle();
        EXPECT_EQ(f.model->diarizationReadiness.get().at(speakers), EngineReadiness::ready());
        // A late download report after ready is ignored.
        engine->progress(ModelPreparationProgress{0.1, ModelPreparationPhase::downloading, ""});
        f.main.runUntilIdle();
        EXPECT_EQ(f.model->diarizationReadiness.get().at(speakers), EngineReadiness::ready());
        if (fails) {
            engine->failLoad();
        } else {
            engine->finishLoad();
        }
        f.main.runUntilIdle();
        EXPECT_EQ(f.model->diarizationReadiness.get().at(speakers),
                  fails ? EngineReadiness::failed("The model could not be loaded.")
                        : EngineReadiness::notPrepared());
        EXPECT_FALSE(f.selection->diarizationTask);
        EXPECT_EQ(f.model->diarizationEngineResidence->engine, engine);
        EXPECT_EQ(f.take(), (Log{"diarization " + speakers + ".readiness",
                                 "diarization " + speakers + ".prepare",
                                 "diarization " + speakers + ".release"}));
    }
}

TEST(ModelSelectionTest, diarizationChoiceAndStaleProbe) {
    Fixture f;
    f.selection->selectDiarizationModel(std::string("vell.not-offered"));
    EXPECT_EQ(f.take(), Log{});
    f.selection->selectDiarizationModel(speakers);
    f.diarizationEngines.back()->holdReadiness = true;
    f.diarizationEngines.back()->current = EngineReadiness::failed("stale");
    f.main.runUntilIdle();
    // Speaker labels off: the engine is released and its late probe is not written.
    f.selection->selectDiarizationModel(std::nullopt);
    f.diarizationEngines.back()->readinessGate.resolve();
    f.main.runUntilIdle();
    EXPECT_FALSE(f.model->diarizationEngineResidence);
    EXPECT_FALSE(f.model->diarizationReadiness.get().contains(speakers));
    EXPECT_EQ(f.take(), (Log{"diarization " + speakers + ".readiness",
                             "diarization " + speakers + ".release"}));

    // Store states: a cold model keeps ready, a failed one shows the error.
    f.selection->selectDiarizationModel(speakers);
    f.take();
    f.store->setState(speakers, downloading(0, 0));
    f.publish();
    EXPECT_EQ(f.model->diarizationProgress.get()->message, "Downloading speaker labels");
    f.store->setState(speakers, ModelAssetState::failed(ModelStoreError::DiskFull{}));
    f.publish();
    EXPECT_EQ(f.model->diarizationReadiness.get().at(speakers).kind(),
              EngineReadiness::Case::failed);
    EXPECT_EQ(f.model->diarizationProgress.get(), std::nullopt);
    f.store->setState(speakers, ModelAssetState::cold());
    f.publish();
    EXPECT_EQ(f.model->diarizationReadiness.get().at(speakers), EngineReadiness::notPrepared());
}

TEST(ModelSelectionTest, vocabularySettings) {
    Fixture f;
    f.settings.dictionaryStrength = DictionaryStrength(0);
    f.selection->setCustomVocabularyEnabled(true);
    EXPECT_EQ(f.settings.dictionaryStrength.get().value(), 50);
    EXPECT_EQ(f.settings.vocabularyPolicy.get(), VocabularyPolicy::automatic);
    const struct {
        std::int64_t given;
        std::int64_t stored;
    } strengths[] = {{150, 100}, {-5, 0}, {30, 30}};
    for (const auto& s : strengths) {
        f.selection->setDictionaryStrength(s.given);
        EXPECT_EQ(f.settings.dictionaryStrength.get().value(), s.stored);
    }
    f.selection->setCustomVocabularyEnabled(true);
    EXPECT_EQ(f.settings.dictionaryStrength.get().value(), 30);
    f.model->phase = DictationPhase::recording();
    f.selection->setDictionaryStrength(80);
    f.selection->setCustomVocabularyEnabled(false);
    EXPECT_EQ(f.settings.dictionaryStrength.get().value(), 30);
    EXPECT_EQ(f.settings.vocabularyPolicy.get(), VocabularyPolicy::automatic);

    // No vocabulary capabilities on the offered test models.
    EXPECT_EQ(f.selection->dictionaryStatusDescription(),
              small + " does not support custom vocabulary.");
    f.settings.selectedASRModelID = std::string("vell.gone");
    EXPECT_EQ(f.selection->dictionaryStatusDescription(), "Choose a transcription model first.");
    f.settings.vocabularyPolicy = VocabularyPolicy::disabled;
    EXPECT_EQ(f.selection->dictionaryStatusDescription(), "Custom vocabulary is off.");
    EXPECT_EQ(f.selection->dictationVocabularyPolicy(), VocabularyPolicy::disabled);
}

TEST(ModelSelectionTest, cancellingAndAskingForModelsOutsideTheList) {
    Fixture f;
    f.store->addManifest("vell.extra", ModelRuntimeKind::mlx);
    f.selection->prepareModel("vell.extra");
    f.selection->cancelModelDownload(cleanup);
    f.selection->cancelModelDownload(small);
    // The clean-up install is left to the center's reconciliation of the withdrawn wish.
    EXPECT_EQ(f.take(),
              (Log{"install vell.extra", "desire " + cleanup + " off", "cancel " + small}));
    EXPECT_EQ(f.model->modelPreparationStartedAt.get(), Date(5000));
}

TEST(ModelSelectionTest, memoryPressureReleasesOnlyAnIdleLargeRecognitionModel) {
    const struct {
        std::string id;
        bool loading;
        bool released;
    } cases[] = {
        {large, false, true},
        {large, true, false},
        {small, false, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.store->setState(c.id, ModelAssetState::cold());
        f.selection->selectASRModel(c.id);
        f.main.runUntilIdle();
        if (!c.loading) {
            f.asrEngines.back()->finishLoad();
        }
        f.take();
        f.selection->releaseOptionalModelResourcesForMemoryPressure();
        EXPECT_EQ(f.take(), c.released ? Log{"asr " + c.id + ".release"} : Log{}) << c.id;
        EXPECT_EQ(f.readiness(c.id).kind(), c.released  ? EngineReadiness::Case::notPrepared
                                            : c.loading ? EngineReadiness::Case::notPrepared
                                                        : EngineReadiness::Case::ready)
            << c.id;
    }
}

TEST(ModelSelectionTest, aLanguageTheModelSpeaksKeepsItAndReplansTheCleanUpModel) {
    const struct {
        std::string language;
        std::set<std::string> waitingFor; // empty: nothing queued
    } cases[] = {
        {"english", {small, vad}},
        {"German", {}},
        // No offered model speaks it: the language is stored and the model stays.
        {"Korean", {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.selection->selectTranscriptionLanguage(c.language);
        EXPECT_EQ(f.settings.transcriptionLanguage.get(), c.language);
        EXPECT_EQ(f.settings.selectedASRModelID.get(), small) << c.language;
        EXPECT_EQ(f.take(), (Log{"desire " + cleanup + " off"})) << c.language;
        EXPECT_EQ(f.model->pendingCleanupInstallDependencies.value_or(std::set<std::string>{}),
                  c.waitingFor)
            << c.language;
    }
}

} // namespace
} // namespace vell
