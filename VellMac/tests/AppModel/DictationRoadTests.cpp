// The dictation road over fakes on the manual main executor and clock: the Fn/Globe gestures from
// key down to delivered text, start and processing failures, delivery outcomes, run identifiers
// that keep stale work harmless, and the clean-up model under memory pressure.

#include "DictationRoadFakes.hpp"
#include "FakeStorageManager.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellPlatform/testing/Memory/FakeMemoryPressure.hpp"
#include "VellScreenContext/Records/ScreenContextRecords.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace vell {
namespace {

using roadtesting::FakeASREngine;
using roadtesting::FakeCleanup;
using roadtesting::FakeDeliverer;
using roadtesting::FakeDictationRecorder;
using roadtesting::FakePipeline;
using PhaseCase = DictationPhase::Case;

const std::string preserved = " Your recording was preserved.";

class ScriptedScreen final : public ScreenContextProviding {
public:
    explicit ScriptedScreen(ScreenContextResult result) : result_(std::move(result)) {}
    Task<ScreenContextResult> vocabulary(std::optional<ScreenContextTarget>,
                                         std::optional<std::string>) override {
        co_return result_;
    }

private:
    ScreenContextResult result_;
};

struct RoadFixture {
    RoadFixture() {
        std::filesystem::create_directories(folder);
        settings.pushToTalkShortcut = DictationShortcutBinding::function();
        settings.recordingShortcut = DictationShortcutBinding::function();
        settings.selectedASRModelID = std::string("vell.qwen3-asr-0.6b-mlx-8bit");
        settings.dictationStyle = DictationStyle::none;
        settings.autoInsertEnabled = true;
    }
    ~RoadFixture() {
        if (model) {
            model->cancelDictation();
        }
        clock->advance(100000);
        main.runUntilIdle();
        model.reset();
        main.runUntilIdle();
        std::filesystem::remove_all(folder);
    }

    AppModel& make() {
        DictationServices services;
        services.recorder = recorder;
        services.pipeline = pipeline;
        services.textInserter = deliverer;
        services.captureGateAdmits = [this](std::string, std::string) -> Task<bool> {
            if (!gates.empty()) {
                auto gate = gates.front();
                gates.pop_front();
                co_return co_await gate.value();
            }
            co_return admits;
        };
        services.isModelInstalled = [this](const std::string&) { return cleanupInstalled; };
        services.modelRevision = [](const std::string&) { return std::string("rev-1"); };
        if (screenResult) {
            services.screenContextProvider = std::make_shared<ScriptedScreen>(*screenResult);
            services.captureFrontmostTarget = [] {
                ScreenContextTarget target;
                target.bundleIdentifier = "org.gnome.Zenity";
                return std::optional(target);
            };
            services.supportsScreenVocabulary = [](const std::string&) { return true; };
        }
        PermissionClient client{
            .snapshot = [] { return PermissionSnapshot{}; },
            .requestMicrophone = [this]() -> Task<bool> {
                if (permissionGate) {
                    co_return co_await permissionGate->value();
                }
                co_return microphoneGranted;
            },
            .openPrivacySettings = {},
            .systemEventsStatus = {},
            .requestSystemEvents = {},
        };
        model = AppModel::make(AppModel::Dependencies{
            .main = main,
            .clock = clock,
            .continuousClock = nullptr,
            .today = [this] { return Date(clock->now()); },
            .settings = settings,
            .models = nullptr,
            .storageManager = storage,
            .permissionClient = client,
            .loginItem = nullptr,
            .memoryPressure = memoryPressure,
            .availableMicrophones = {},
            .background = &main,
            .recordEvent =
                [this](std::string_view kind, std::string_view detail) {
                    events.push_back(std::string(kind) + ": " + std::string(detail));
                },
            .revealFolder = {},
            .features = {},
            .asrEngineFactory = [this](const std::string& id, const auto&, const auto&,
                                       const auto&) -> std::shared_ptr<ASREngine> {
                if (!engineAvailable) {
                    return nullptr;
                }
                engine = std::make_shared<FakeASREngine>(main, id);
                if (preparationFails) {
                    engine->preparationFailure =
                        std::make_exception_ptr(std::runtime_error("engine crashed"));
                }
                return engine;
            },
            .diarizationEngineFactory = {},
            .cleanupEngineFactory =
                [this](const std::string&, const std::filesystem::path&) {
                    cleanup = std::make_shared<FakeCleanup>(main);
                    if (cleanupPrepareFails) {
                        cleanup->prepareFailure =
                            std::make_exception_ptr(std::runtime_error("weights"));
                    }
                    return std::static_pointer_cast<DictationCleanupEngine>(cleanup);
                },
            .makeDefaultCleanupEngine = {},
            .cleanupIdleUnloadDelay = 300,
            .dictation = services,
        });
        model->reportDiagnosticFailure = [this](const DiagnosticFailure& failure) {
            reports.push_back(failure);
        };
        model->startMemoryPressureMonitoring();
        phases = model->phase.subscribe(
            [this](const DictationPhase& phase) { phaseLog.push_back(phase); });
        return *model;
    }

    void run() { main.runUntilIdle(); }
    void advance(double seconds) {
        clock->advance(seconds);
        main.runUntilIdle();
    }
    bool logged(const std::string& prefix) const {
        return std::any_of(events.begin(), events.end(),
                           [&](const std::string& event) { return event.starts_with(prefix); });
    }
    std::string event(const std::string& kind) const {
        for (const auto& entry : events) {
            if (entry.starts_with(kind + ": ")) {
                return entry.substr(kind.size() + 2);
            }
        }
        return {};
    }
    bool showedPhase(const DictationPhase& phase) const {
        return std::find(phaseLog.begin(), phaseLog.end(), phase) != phaseLog.end();
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vell-road-" + UUID::random().uuidString());
    ManualExecutor main;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000);
    InMemorySettingsStore store;
    AppSettings settings{store};
    std::shared_ptr<testing::FakeStorageManager> storage =
        std::make_shared<testing::FakeStorageManager>();
    std::shared_ptr<platform::testing::FakeMemoryPressure> memoryPressure =
        std::make_shared<platform::testing::FakeMemoryPressure>();
    std::shared_ptr<FakeDictationRecorder> recorder =
        std::make_shared<FakeDictationRecorder>(folder);
    std::shared_ptr<FakePipeline> pipeline = std::make_shared<FakePipeline>();
    std::shared_ptr<FakeDeliverer> deliverer = std::make_shared<FakeDeliverer>();
    std::shared_ptr<FakeASREngine> engine;
    std::shared_ptr<FakeCleanup> cleanup;
    bool engineAvailable = true;
    bool admits = true;
    bool microphoneGranted = true;
    bool cleanupInstalled = false;
    bool preparationFails = false;
    bool cleanupPrepareFails = false;
    std::optional<ScreenContextResult> screenResult;
    std::deque<OneShot<bool>> gates;
    std::optional<OneShot<bool>> permissionGate;
    std::vector<std::string> events;
    std::vector<DiagnosticFailure> reports;
    std::vector<DictationPhase> phaseLog;
    Subscription phases;
    std::shared_ptr<AppModel> model;
};

// ---- Gestures from key down to text
// ----------------------------------------------------------------

enum class Input { press, release, wait, escape, enter };
struct Step {
    Input input;
    double seconds = 0;
};

struct GestureCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> delivered;
    int processes = 0;
    int commits = 0;
    int recorderStarts = 1;
    std::string event;
};

class GestureTest : public ::testing::TestWithParam<GestureCase> {};

TEST_P(GestureTest, endsAsTheGestureSays) {
    const GestureCase& c = GetParam();
    RoadFixture f;
    f.permissionGate.reset();
    AppModel& model = f.make();
    for (const Step& step : c.steps) {
        switch (step.input) {
        case Input::press:
            model.activationPressed();
            break;
        case Input::release:
            model.activationReleased();
            break;
        case Input::wait:
            f.clock->advance(step.seconds);
            break;
        case Input::escape:
            model.cancelDictationIfRecording();
            break;
        case Input::enter:
            model.finishLockedFunctionDictationIfRecording();
            break;
        }
        f.run();
    }
    f.advance(1);
    EXPECT_EQ(f.deliverer->delivered, c.delivered);
    EXPECT_EQ(f.pipeline->processes, c.processes);
    EXPECT_EQ(f.pipeline->commits, c.commits);
    EXPECT_EQ(f.recorder->starts, c.recorderStarts);
    EXPECT_EQ(model.phase.get(), DictationPhase::idle());
    EXPECT_FALSE(model.dictationProcessingRunID);
    EXPECT_FALSE(model.activeSpeculativeWorkID);
    if (!c.event.empty()) {
        EXPECT_TRUE(f.logged(c.event)) << c.event;
    }
    // Whatever the road, no checkpoint file is left behind.
    EXPECT_FALSE(std::filesystem::exists(f.recorder->path("checkpoint.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    DictationRoad, GestureTest,
    ::testing::Values(
        GestureCase{"holdRecognisesTheWholeRecording",
                    {{Input::press}, {Input::wait, 0.4}, {Input::release}},
                    {"hello world"},
                    1,
                    0,
                    1,
                    "dictation_stop_requested"},
        GestureCase{"tapCommitsTheReleaseCheckpointAfterTheWindow",
                    {{Input::press}, {Input::wait, 0.1}, {Input::release}, {Input::wait, 0.6}},
                    {"hello from the checkpoint"},
                    0,
                    1},
        GestureCase{"doubleTapLocksAndALaterPressFinishes",
                    {{Input::press},
                     {Input::wait, 0.1},
                     {Input::release},
                     {Input::wait, 0.2},
                     {Input::press},
                     {Input::wait, 0.1},
                     {Input::release},
                     {Input::wait, 1.0},
                     {Input::press}},
                    {"hello world"},
                    1,
                    0,
                    1,
                    "dictation_activation_locked"},
        GestureCase{"returnFinishesALockedDictation",
                    {{Input::press},
                     {Input::wait, 0.1},
                     {Input::release},
                     {Input::wait, 0.2},
                     {Input::press},
                     {Input::wait, 0.1},
                     {Input::release},
                     {Input::enter}},
                    {"hello world"},
                    1,
                    0,
                    1,
                    "dictation_submitted_with_return"},
        GestureCase{"escapeCancelsWithoutProcessing",
                    {{Input::press}, {Input::wait, 0.4}, {Input::escape}},
                    {},
                    0,
                    0,
                    1,
                    "dictation_cancelled_with_escape"}),
    [](const auto& info) { return info.param.name; });

TEST(DictationRoadTest, keyReleasedWhileTheStartPreparesCancelsItBeforeTheMicrophone) {
    RoadFixture f;
    f.permissionGate = OneShot<bool>();
    AppModel& model = f.make();
    model.activationPressed();
    f.run();
    EXPECT_EQ(model.phase.get(), DictationPhase::arming());
    f.clock->advance(0.3);
    model.activationReleased();
    f.run();
    EXPECT_EQ(model.phase.get(), DictationPhase::idle());
    f.permissionGate->resolve(true);
    f.advance(1);
    EXPECT_EQ(f.recorder->starts, 0);
    EXPECT_EQ(model.phase.get(), DictationPhase::idle());
    EXPECT_FALSE(model.recordingStartupRunID);
    EXPECT_FALSE(model.activeModelID);
}

TEST(DictationRoadTest, tapDuringTheStartBeginsTheCheckpointAnalysisOnceTheMicrophoneRuns) {
    RoadFixture f;
    f.permissionGate = OneShot<bool>();
    AppModel& model = f.make();
    model.activationPressed();
    f.run();
    f.clock->advance(0.1);
    model.activationReleased();
    f.run();
    EXPECT_EQ(model.phase.get(), DictationPhase::arming());
    f.permissionGate->resolve(true);
    f.run();
    // The meter does not start; the release's analysis does.
    EXPECT_EQ(model.phase.get(), DictationPhase::processing("Finalizing recording"));
    EXPECT_EQ(f.recorder->checkpoints, 1);
    f.advance(0.6);
    EXPECT_EQ(f.deliverer->delivered, std::vector<std::string>{"hello from the checkpoint"});
    EXPECT_EQ(f.recorder->promotions, 1);
}

// ---- Launcher voice queries

class FakeCommands final : public DictationCommandCapture {
public:
    State state() const override { return state_; }
    bool isSaving() const override { return false; }
    std::optional<UUID> beginCapture() override {
        state_ = State::listening;
        request = UUID::random();
        return request;
    }
    void finishCapture(const UUID& id) override { finished = id == request; }
    void cancel() override {
        ++cancels;
        state_ = State::idle;
    }
    void captureFailed(const std::string& message, const UUID&) override {
        failures.push_back(message);
        state_ = State::idle;
    }
    Task<void> route(std::string text, UUID, std::optional<URL>, std::string) override {
        routed.push_back(text);
        state_ = State::idle;
        co_return;
    }
    std::vector<std::string> recognitionPhrases() const override { return {}; }
    std::vector<std::string> recognitionApplicationTerms() const override { return {}; }

    State state_ = State::idle;
    std::optional<UUID> request;
    bool finished = false;
    int cancels = 0;
    std::vector<std::string> routed;
    std::vector<std::string> failures;
};

TEST(DictationRoadTest, aVoiceQueryIsAnalysedForTheLauncherWithoutHistoryOrDelivery) {
    for (const bool analysisFails : {false, true}) {
        RoadFixture f;
        if (analysisFails) {
            f.pipeline->analysisFailure = std::make_exception_ptr(VellError::noSpeechDetected());
        }
        AppModel& model = f.make();
        auto commands = std::make_shared<FakeCommands>();
        model.commands = commands;
        model.toggleCommandCapture();
        f.run();
        ASSERT_EQ(model.phase.get(), DictationPhase::recording());
        model.toggleCommandCapture();
        f.run();
        EXPECT_TRUE(commands->finished);
        EXPECT_EQ(f.pipeline->analyses, 1);
        EXPECT_EQ(f.pipeline->processes, 0);
        EXPECT_TRUE(f.deliverer->delivered.empty());
        EXPECT_EQ(model.phase.get(), DictationPhase::idle());
        EXPECT_FALSE(model.activeCommandCaptureID);
        if (analysisFails) {
            EXPECT_TRUE(commands->routed.empty());
            EXPECT_EQ(commands->failures,
                      std::vector<std::string>{VellError::noSpeechDetected().errorDescription() +
                                               preserved});
        } else {
            EXPECT_EQ(commands->routed, std::vector<std::string>{"hello from the checkpoint"});
            EXPECT_TRUE(model.storage().pendingFinalizations().empty());
        }
    }
}

// ---- Screen vocabulary
// -----------------------------------------------------------------------------

struct ScreenCase {
    std::string name;
    bool enabled;
    std::vector<std::string> terms;
    int preparations;
    std::string event;
};

class ScreenVocabularyTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenVocabularyTest, preparesAScreenEnhancedSessionOnlyForTermsRead) {
    const ScreenCase& c = GetParam();
    RoadFixture f;
    f.settings.screenContextVocabularyEnabled = c.enabled;
    ScreenContextResult result = ScreenContextResult::empty(ScreenContextState::ready);
    std::int64_t rank = 0;
    for (const auto& term : c.terms) {
        result.terms.push_back(EphemeralVocabularyTerm{term, rank++});
    }
    f.screenResult = result;
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    model.toggleDictation(true);
    f.run();
    EXPECT_EQ(f.engine->preparations, c.preparations);
    EXPECT_EQ(f.event("screen_vocabulary_result"), c.event);
    EXPECT_EQ(f.deliverer->delivered, std::vector<std::string>{"hello world"});
    EXPECT_FALSE(model.activeScreenVocabularyPreparation);
}

INSTANTIATE_TEST_SUITE_P(
    DictationRoad, ScreenVocabularyTest,
    ::testing::Values(
        ScreenCase{"off", false, {"Zenity", "GTK"}, 1, ""},
        ScreenCase{"termsRead",
                   true,
                   {"Zenity", "GTK"},
                   2,
                   "app=org.gnome.Zenity; state=ready; candidates=2; walk_ms=0.0; "
                   "selection_ms=0.0; elements=0; with_text=0; off_window=0; secure_skipped=0; "
                   "truncated=0; stop=none"},
        ScreenCase{"noTermsRead",
                   true,
                   {},
                   1,
                   "app=org.gnome.Zenity; state=ready; candidates=0; walk_ms=0.0; "
                   "selection_ms=0.0; elements=0; with_text=0; off_window=0; secure_skipped=0; "
                   "truncated=0; stop=none"}),
    [](const auto& info) { return info.param.name; });

// ---- Failures of the start and of processing
// ---------------------------------------------------------

struct FailureCase {
    std::string name;
    std::function<void(RoadFixture&)> arrange;
    PhaseCase phase;
    std::string text;
    std::string eventKind;
    std::string eventDetail;
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, showsTheFailureAndReturnsToRest) {
    const FailureCase& c = GetParam();
    RoadFixture f;
    c.arrange(f);
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    if (model.phase.get().phaseCase() == PhaseCase::recording) {
        model.toggleDictation(true);
        f.run();
    }
    EXPECT_EQ(model.phase.get().phaseCase(), c.phase);
    EXPECT_EQ(model.phase.get().text(), c.text);
    if (!c.eventKind.empty()) {
        EXPECT_NE(f.event(c.eventKind).find(c.eventDetail), std::string::npos)
            << f.event(c.eventKind);
    }
    EXPECT_TRUE(f.deliverer->delivered.empty());
    EXPECT_FALSE(model.activeModelID);
    EXPECT_FALSE(model.dictationProcessingRunID);
}

INSTANTIATE_TEST_SUITE_P(
    DictationRoad, FailureTest,
    ::testing::Values(
        FailureCase{"noEngineForTheModel", [](RoadFixture& f) { f.engineAvailable = false; },
                    PhaseCase::failed,
                    "The selected model is unavailable: The selected ASR adapter is unavailable. "
                    "Your recording was preserved.",
                    "dictation_processing_failed", "stage=recognize"},
        FailureCase{"engineFailsWhilePreparingTheSession",
                    [](RoadFixture& f) {
                        f.engineAvailable = true;
                        f.preparationFails = true;
                    },
                    PhaseCase::failed, "engine crashed" + preserved, "dictation_processing_failed",
                    "stage=recognize"},
        FailureCase{"noSpeech",
                    [](RoadFixture& f) {
                        f.pipeline->failure =
                            std::make_exception_ptr(VellError::noSpeechDetected());
                    },
                    PhaseCase::failed, VellError::noSpeechDetected().errorDescription() + preserved,
                    "dictation_processing_failed", "stage=recognize reason=no_speech"},
        FailureCase{"recordingTooShort",
                    [](RoadFixture& f) {
                        f.recorder->stopFailure =
                            std::make_exception_ptr(VellError::recordingTooShort());
                    },
                    PhaseCase::failed, VellError::recordingTooShort().errorDescription(),
                    "dictation_processing_failed", "stage=capture_stop reason=recording_too_short"},
        FailureCase{"gateRefusesAModelThatIsNotReady", [](RoadFixture& f) { f.admits = false; },
                    PhaseCase::idle, "", "", ""},
        FailureCase{"microphoneRefused", [](RoadFixture& f) { f.microphoneGranted = false; },
                    PhaseCase::failed,
                    "Microphone permission is required. Open Vell One Permissions to continue.",
                    "dictation_begin_requested", ""},
        FailureCase{"recorderDoesNotStart",
                    [](RoadFixture& f) {
                        f.recorder->startFailure =
                            std::make_exception_ptr(std::runtime_error("No microphone."));
                    },
                    PhaseCase::failed, "No microphone.", "microphone_start_failed",
                    "Dictation microphone capture failed to start: No microphone."}),
    [](const auto& info) { return info.param.name; });

TEST(DictationRoadTest, aFailureReturnsToIdleAfterFourSeconds) {
    RoadFixture f;
    f.pipeline->failure = std::make_exception_ptr(VellError::emptyTranscript());
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    model.toggleDictation(true);
    f.run();
    ASSERT_EQ(model.phase.get().phaseCase(), PhaseCase::failed);
    f.advance(3.9);
    EXPECT_EQ(model.phase.get().phaseCase(), PhaseCase::failed);
    f.advance(0.2);
    EXPECT_EQ(model.phase.get(), DictationPhase::idle());
}

// ---- Delivery
// ---------------------------------------------------------------------------------------

struct DeliveryCase {
    std::string name;
    TextDeliveryResult result;
    bool dispatchThenFail;
    DictationPhase phase;
    std::optional<DictationStatusNotice> notice;
    std::optional<DiagnosticCause::Reason> report;
};

class DeliveryTest : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryTest, evaluatesTheOutcome) {
    const DeliveryCase& c = GetParam();
    RoadFixture f;
    f.deliverer->result = c.result;
    f.deliverer->dispatchThenFail = c.dispatchThenFail;
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    model.toggleDictation(true);
    f.run();
    EXPECT_EQ(model.phase.get(), c.phase);
    EXPECT_EQ(model.dictationStatusNotice.get(), c.notice);
    ASSERT_TRUE(model.lastDictationDelivery.get());
    EXPECT_EQ(model.lastDictationDelivery.get()->outcome, c.result.outcome);
    EXPECT_EQ(model.lastTranscript.get(), "hello world");
    EXPECT_TRUE(f.logged("dictation_delivery_result: delivery_id="));
    if (c.report) {
        ASSERT_EQ(f.reports.size(), 1U);
        EXPECT_EQ(f.reports[0].cause().reason(), *c.report);
        EXPECT_EQ(f.reports[0].stage(), DiagnosticFailure::Stage::deliver);
    } else {
        EXPECT_TRUE(f.reports.empty());
    }
    // The history follow-up runs whatever the outcome: the audio is handed to storage.
    ASSERT_EQ(model.storage().pendingFinalizations().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    DictationRoad, DeliveryTest,
    ::testing::Values(DeliveryCase{"pasted",
                                   {TextInsertionResult::pasteDispatched,
                                    TextDeliveryClipboardDisposition::restored, std::nullopt},
                                   false,
                                   DictationPhase::idle(),
                                   std::nullopt,
                                   std::nullopt},
                      DeliveryCase{"copiedOnly",
                                   {TextInsertionResult::copiedOnly,
                                    TextDeliveryClipboardDisposition::transcriptCopy,
                                    TextDeliveryReason::noTextDestination},
                                   false,
                                   DictationPhase::succeeded("Copied to clipboard"),
                                   std::nullopt,
                                   std::nullopt},
                      DeliveryCase{
                          "refused",
                          {TextInsertionResult::failed, TextDeliveryClipboardDisposition::failed,
                           TextDeliveryReason::clipboardUnavailable},
                          false,
                          DictationPhase::failed("Couldn\u2019t insert or copy the transcript. Use "
                                                 "Copy Latest Transcript to recover it."),
                          std::nullopt,
                          DiagnosticCause::Reason::textDeliveryFailed},
                      DeliveryCase{"unconfirmed",
                                   {TextInsertionResult::deliveryUnconfirmed,
                                    TextDeliveryClipboardDisposition::restored, std::nullopt},
                                   false,
                                   DictationPhase::idle(),
                                   DictationStatusNotice::deliveryUnconfirmed,
                                   std::nullopt},
                      DeliveryCase{"clipboardCleanupFailedAfterDispatch",
                                   {TextInsertionResult::failed,
                                    TextDeliveryClipboardDisposition::failed, std::nullopt},
                                   true,
                                   DictationPhase::idle(),
                                   std::nullopt,
                                   DiagnosticCause::Reason::clipboardRestoreFailed}),
    [](const auto& info) { return info.param.name; });

TEST(DictationRoadTest, theAudioRetentionWishFollowsTheSaveAudioSetting) {
    for (const bool save : {true, false}) {
        RoadFixture f;
        f.settings.saveDictationAudio = save;
        AppModel& model = f.make();
        model.toggleDictation(true);
        f.run();
        model.toggleDictation(true);
        f.run();
        ASSERT_EQ(model.storage().pendingFinalizations().size(), 1U);
        EXPECT_EQ(model.storage().pendingFinalizations()[0].work.wantsRetention(), save);
    }
}

// ---- Run identifiers keep stale work harmless
// ----------------------------------------------------------

TEST(DictationRoadTest, aStaleStartThatIsRefusedLeavesTheNewerDictationAlone) {
    RoadFixture f;
    f.gates = {OneShot<bool>(), OneShot<bool>()};
    auto first = f.gates[0];
    auto second = f.gates[1];
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    model.cancelDictation();
    f.run();
    model.toggleDictation(true);
    f.run();
    second.resolve(true);
    f.run();
    ASSERT_EQ(model.phase.get(), DictationPhase::recording());
    const int cancels = f.recorder->cancels;
    first.resolve(false);
    f.run();
    EXPECT_EQ(model.phase.get(), DictationPhase::recording());
    EXPECT_TRUE(model.activeModelID);
    EXPECT_TRUE(model.activeASRPreparationTask);
    EXPECT_EQ(f.recorder->cancels, cancels);
}

TEST(DictationRoadTest, aCancelledRunShowsNoLaterPhase) {
    RoadFixture f;
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    f.engine->preparationGate = OneShot<void>();
    // A second dictation whose session preparation waits.
    model.toggleDictation(true);
    f.run();
    f.advance(5);
    f.phaseLog.clear();
    model.toggleDictation(true);
    f.run();
    model.toggleDictation(true);
    f.run();
    ASSERT_EQ(model.phase.get(), DictationPhase::processing("Finalizing recording"));
    model.cancelDictation();
    f.run();
    f.engine->preparationGate->resolve();
    f.advance(1);
    EXPECT_EQ(model.phase.get(), DictationPhase::idle());
    EXPECT_FALSE(f.showedPhase(DictationPhase::processing("Preparing transcription")));
    EXPECT_EQ(f.deliverer->delivered.size(), 1U);
}

// ---- The clean-up model and memory pressure
// ------------------------------------------------------------

TEST(DictationRoadTest, memoryPressureDuringAStyledDictationReleasesTheCleanupModelAfterIt) {
    RoadFixture f;
    f.cleanupInstalled = true;
    f.settings.dictationStyle = DictationStyle::formal;
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    ASSERT_EQ(model.phase.get(), DictationPhase::recording());
    ASSERT_TRUE(model.cleanupEngineResidence);
    EXPECT_EQ(f.cleanup->preparations, 1);

    f.memoryPressure->signal(platform::MemoryPressureLevel::warning);
    f.run();
    EXPECT_TRUE(model.cleanupPressureEvictionPending);
    EXPECT_TRUE(model.cleanupEngineResidence);
    EXPECT_EQ(f.cleanup->releases, 0);

    model.toggleDictation(true);
    f.run();
    EXPECT_EQ(f.deliverer->delivered, std::vector<std::string>{"hello world"});
    EXPECT_EQ(f.pipeline->lastStyle, DictationStyle::formal);
    EXPECT_FALSE(model.cleanupEngineResidence);
    EXPECT_FALSE(model.cleanupPressureEvictionPending);
    EXPECT_EQ(f.cleanup->releases, 1);
}

TEST(DictationRoadTest, memoryPressureWhileIdleEvictsOnlyTheLargeRecognisers) {
    for (const std::string_view modelID : {ASRModelIDs::qwen3ASROnePoint7BMLX8Bit,
                                           std::string_view("vell.qwen3-asr-0.6b-mlx-8bit")}) {
        RoadFixture f;
        f.cleanupInstalled = true;
        f.settings.dictationStyle = DictationStyle::formal;
        f.settings.selectedASRModelID = std::string(modelID);
        AppModel& model = f.make();
        model.toggleDictation(true);
        f.run();
        model.toggleDictation(true);
        f.run();
        // The styled rule keeps the clean-up model resident between dictations.
        ASSERT_TRUE(model.cleanupEngineResidence);
        f.memoryPressure->signal(platform::MemoryPressureLevel::critical);
        f.run();
        EXPECT_FALSE(model.cleanupEngineResidence);
        EXPECT_EQ(f.cleanup->releases, 1);
        const bool large = modelID == ASRModelIDs::qwen3ASROnePoint7BMLX8Bit;
        EXPECT_EQ(model.asrEngineResidence.has_value(), !large) << modelID;
        EXPECT_EQ(f.engine->releases, large ? 1 : 0) << modelID;
    }
}

TEST(DictationRoadTest, aCleanupModelThatFailsToLoadIsRepairedAndNotBuiltAgain) {
    RoadFixture f;
    f.cleanupInstalled = true;
    f.settings.dictationStyle = DictationStyle::formal;
    f.cleanupPrepareFails = true;
    AppModel& model = f.make();
    model.toggleDictation(true);
    f.run();
    model.toggleDictation(true);
    f.run();
    EXPECT_TRUE(f.logged("dictation_cleanup_model_load_failed: model=vell.z1-eroz-mlx-4bit"))
        << ::testing::PrintToString(f.events);
    EXPECT_EQ(f.deliverer->delivered, std::vector<std::string>{"hello world"});
    EXPECT_TRUE(model.cleanupModelRepairInFlight);
    EXPECT_FALSE(model.cleanupEngineResidence);
    EXPECT_EQ(model.cleanupEngine(DictationStyle::formal), nullptr);
}

// ---- Progress and drains

class GatedProgressive final : public ProgressiveRecognizing {
public:
    GatedProgressive(std::vector<int>& order, int index) : order_(order), index_(index) {}
    void receive(const CapturedPCMFrame&) override {}
    Task<std::optional<TranscriptArtifact>> finish(CapturedAudioArtifact) override {
        co_return std::nullopt;
    }
    Task<void> cancel(bool discardAudio) override {
        order_.push_back(index_);
        discarded = discardAudio;
        co_await gate.value();
    }
    OneShot<void> gate;
    bool discarded = false;

private:
    std::vector<int>& order_;
    int index_;
};

TEST(DictationRoadTest, drainsRunOneAfterAnotherAndOnlyTheLastClearsItsSlot) {
    RoadFixture f;
    AppModel& model = f.make();
    std::vector<int> order;
    std::vector<std::shared_ptr<GatedProgressive>> drains;
    for (int i = 0; i < 3; ++i) {
        drains.push_back(std::make_shared<GatedProgressive>(order, i));
        model.drainProgressiveRecognition(drains.back(), i != 1);
    }
    f.run();
    EXPECT_EQ(order, std::vector<int>{0});
    drains[0]->gate.resolve();
    f.run();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    drains[1]->gate.resolve();
    f.run();
    EXPECT_TRUE(model.progressiveDrainTask);
    drains[2]->gate.resolve();
    f.run();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(drains[1]->discarded);
    EXPECT_FALSE(model.progressiveDrainTask);
    EXPECT_FALSE(model.progressiveDrainID);
}

TEST(DictationRoadTest, progressOfAStaleRunChangesNothing) {
    RoadFixture f;
    AppModel& model = f.make();
    const UUID current = UUID::random();
    model.dictationProcessingRunID = current;
    model.applyPipelineProgress(PipelineProgress::transcribing(), UUID::random());
    EXPECT_EQ(model.phase.get(), DictationPhase::idle());
    ModelPreparationProgress preparation;
    preparation.message = "Loading model";
    model.applyPipelineProgress(PipelineProgress::preparingModel(preparation), current);
    EXPECT_EQ(model.phase.get(), DictationPhase::processing("Loading model"));
    // No dictation is active: readiness is recorded under the selected model.
    EXPECT_TRUE(model.modelReadiness.get().contains("vell.qwen3-asr-0.6b-mlx-8bit"));
    model.dictationProcessingRunID.reset();
    model.phase = DictationPhase::idle();
}

// ---- Notices and copy
// -----------------------------------------------------------------------------------

TEST(DictationRoadTest, aNoticeReplacedAfterOneSecondStaysItsFullTime) {
    RoadFixture f;
    AppModel& model = f.make();
    model.presentDictationStatusNotice(DictationStatusNotice::historyNotSaved, 4);
    f.run();
    f.advance(1);
    model.presentDictationStatusNotice(DictationStatusNotice::styleUnavailable, 4);
    f.run();
    f.advance(3.5);
    EXPECT_EQ(model.dictationStatusNotice.get(), DictationStatusNotice::styleUnavailable);
    f.advance(0.6);
    EXPECT_EQ(model.dictationStatusNotice.get(), std::nullopt);
}

TEST(DictationRoadTest, copyingTheLatestTranscriptRecordsItAndShowsTheConfirmation) {
    RoadFixture f;
    AppModel& model = f.make();
    model.lastTranscript = std::string("latest");
    const UUID revision = model.lastTranscriptRevision;
    model.copyTranscript("latest");
    f.run();
    EXPECT_NE(model.lastTranscriptRevision, revision);
    ASSERT_TRUE(model.lastDictationDelivery.get());
    EXPECT_EQ(model.lastDictationDelivery.get()->operation,
              DictationDeliveryFeedback::Operation::copy);
    EXPECT_EQ(model.phase.get(), DictationPhase::succeeded("Copied to clipboard"));
    // A new transcript clears the feedback of the old one.
    model.lastTranscript = std::string("newer");
    EXPECT_EQ(model.lastDictationDelivery.get(), std::nullopt);
    f.advance(2.3);
    EXPECT_EQ(model.phase.get(), DictationPhase::idle());
}

} // namespace
} // namespace vell
