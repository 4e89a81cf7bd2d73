#include "VellMac/Onboarding/OnboardingWindowController.hpp"
#include "VellMac/Onboarding/tests/FakeOnboardingServices.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::FakeOnboardingServices;
using Step = OnboardingStep;
using Stored = std::map<std::string, SettingsValue, std::less<>>;

struct Fixture {
    explicit Fixture(Stored stored = {}) : services(std::move(stored)) {}
    ~Fixture() {
        model.reset();
        main.runUntilIdle();
    }
    ManualExecutor main;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeOnboardingServices services;
    std::shared_ptr<OnboardingModel> model = OnboardingModel::make(main, clock, services);

    void settle() { main.runUntilIdle(); }
    // Walks the setup to `target` the way the pages do.
    void walkTo(Step target) {
        const Step order[] = {Step::welcome, Step::language, Step::theme, Step::permissions};
        for (Step s : order) {
            if (model->step.get() == target) {
                return;
            }
            switch (s) {
            case Step::welcome:
                model->getStarted();
                break;
            case Step::language:
                model->confirmLanguageAndModel();
                break;
            case Step::theme:
                model->confirmTheme();
                break;
            case Step::permissions:
                break;
            }
        }
    }
};

TEST(OnboardingModelTest, startsAtWelcomeWithTheBestEligibleModelForThePreferredLanguage) {
    Fixture f;
    EXPECT_EQ(f.model->step.get(), Step::welcome);
    EXPECT_EQ(f.model->availableLanguages(),
              (std::vector<std::string>{"English", "German", "Japanese"}));
    EXPECT_EQ(f.model->language.get(), "English");
    EXPECT_EQ(f.model->selectedModelID.get(), "qwen3-asr-0.6b");
    EXPECT_FALSE(f.model->showsAlternatives.get());
    EXPECT_FALSE(f.model->isPolling());
    EXPECT_FALSE(f.model->awaitingAccessibilityGrant());
    EXPECT_FALSE(f.model->awaitingSystemEventsGrant);
    EXPECT_FALSE(f.model->returnToSetup);
    EXPECT_EQ(onboardingStepFromRawValue(3), Step::permissions);
    EXPECT_EQ(onboardingStepFromRawValue(4), std::nullopt);

    OnboardingWindowController controller(f.main, f.clock, f.services, {}, {});
    EXPECT_FALSE(controller.hasCompleted());
    EXPECT_FALSE(controller.dismissWindow);
    EXPECT_FALSE(controller.returnToWindow);
    EXPECT_EQ(controller.onboarding().step.get(), Step::welcome);
}

TEST(OnboardingModelTest, languageChangeRerankingMovesTheSelectionOnlyToAnEligibleModel) {
    Fixture f({{"selectedASR", std::string("stored-model")}});
    f.services.locales = {"de_DE"};
    auto g = OnboardingModel::make(f.main, f.clock, f.services);
    EXPECT_EQ(g->language.get(), "German");
    ASSERT_TRUE(g->recommendation());
    EXPECT_TRUE(g->recommendation()->isEligible());

    f.services.store.clearChanges();
    g->selectedModelID = "german-small";
    g->language = "English";
    EXPECT_EQ(g->selectedModelID.get(), "qwen3-asr-0.6b");

    // No model speaks Japanese here: the selection stays and the language step cannot go on.
    g->language = "Japanese";
    EXPECT_EQ(g->selectedModelID.get(), "qwen3-asr-0.6b");
    ASSERT_TRUE(g->recommendation());
    EXPECT_FALSE(g->recommendation()->isEligible());
    EXPECT_FALSE(g->recommendedModel());
    EXPECT_TRUE(f.services.store.changes().empty()); // nothing stored before confirming
}

TEST(OnboardingModelTest, stepMachine) {
    struct Case {
        Step from;
        void (OnboardingModel::*operation)();
        Step to;
        std::vector<std::string> events;
        std::vector<std::string> milestones;
        bool polling;
    };
    const Case cases[] = {
        {Step::welcome, &OnboardingModel::back, Step::welcome, {}, {}, false},
        {Step::welcome, &OnboardingModel::confirmLanguageAndModel, Step::welcome, {}, {}, false},
        {Step::welcome, &OnboardingModel::confirmTheme, Step::welcome, {}, {}, false},
        {Step::welcome,
         &OnboardingModel::getStarted,
         Step::language,
         {},
         {"app_setup_language"},
         false},
        {Step::language, &OnboardingModel::back, Step::welcome, {}, {"app_setup_welcome"}, false},
        {Step::language, &OnboardingModel::confirmTheme, Step::language, {}, {}, false},
        {Step::language,
         &OnboardingModel::confirmLanguageAndModel,
         Step::theme,
         {"onboarding_model_chosen model=qwen3-asr-0.6b language=English"},
         {"app_setup_theme"},
         false},
        {Step::theme, &OnboardingModel::back, Step::language, {}, {"app_setup_language"}, false},
        {Step::theme, &OnboardingModel::confirmLanguageAndModel, Step::theme, {}, {}, false},
        {Step::theme,
         &OnboardingModel::confirmTheme,
         Step::permissions,
         {"onboarding_theme_chosen theme=orb"},
         {"app_setup_permissions"},
         true},
        {Step::permissions, &OnboardingModel::back, Step::theme, {}, {"app_setup_theme"}, false},
        {Step::permissions, &OnboardingModel::confirmTheme, Step::permissions, {}, {}, true},
        {Step::permissions,
         &OnboardingModel::getStarted,
         Step::language,
         {},
         {"app_setup_language"},
         true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.walkTo(c.from);
        ASSERT_EQ(f.model->step.get(), c.from);
        f.services.events.clear();
        f.services.milestones.clear();
        ((*f.model).*c.operation)();
        f.settle();
        SCOPED_TRACE(static_cast<int>(c.from));
        EXPECT_EQ(f.model->step.get(), c.to);
        std::vector<std::string> events;
        for (const auto& [kind, detail] : f.services.events) {
            events.push_back(kind + " " + detail);
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(f.services.milestones, c.milestones);
        EXPECT_EQ(f.model->isPolling(), c.polling);
    }
}

TEST(OnboardingModelTest, confirmingTheLanguageStoresTheChoiceAndStartsTheDownload) {
    Fixture f;
    f.model->getStarted();
    f.services.calls.clear();
    f.model->confirmLanguageAndModel();
    EXPECT_EQ(f.services.appSettings.transcriptionLanguage.get(), "English");
    EXPECT_EQ(f.services.appSettings.selectedASRModelID.get(), "qwen3-asr-0.6b");
    EXPECT_EQ(std::get<std::string>(*f.services.store.object("selectedASR")), "qwen3-asr-0.6b");
    EXPECT_EQ(f.services.calls,
              (std::vector<std::string>{"setPrimaryModel qwen3-asr-0.6b",
                                        "prepareModel qwen3-asr-0.6b", "prepareSupportingModels"}));
}

TEST(OnboardingModelTest, modelReadyIsRecordedOnThePermissionsStepWhenTheDownloadCompletes) {
    Fixture f;
    f.walkTo(Step::permissions);
    f.settle();
    f.services.milestones.clear();
    f.services.setInstalled("qwen3-asr-0.6b");
    EXPECT_TRUE(f.services.milestones.empty()); // the check runs on the next turn
    f.settle();
    EXPECT_EQ(f.services.milestones, (std::vector<std::string>{"app_model_ready"}));
    EXPECT_TRUE(f.model->selectedModelIsInstalled());
}

TEST(OnboardingModelTest, aTourAfterACompletedSetupRecordsNoMilestones) {
    Fixture f({{"completedOnboarding", true}});
    f.walkTo(Step::permissions);
    f.services.setInstalled("qwen3-asr-0.6b");
    f.settle();
    EXPECT_TRUE(f.services.milestones.empty());
    EXPECT_EQ(f.model->step.get(), Step::permissions);
}

// ---- The diagnostics choice -------------------------------------------------------------------

TEST(OnboardingModelTest, diagnosticsChoice) {
    struct Case {
        const char* name;
        Stored stored;
        bool initialBox;
        bool initiallyCommitted;
        std::vector<bool> togglesBeforeGetStarted;
        // Stored after "Get started": shareCrashDiagnostics, diagnosticsConsentVersion (absent 0).
        bool share;
        std::int64_t version;
        DiagnosticsConsent consent;
    };
    const Case cases[] = {
        {"first run, untouched",
         {},
         true,
         false,
         {},
         true,
         2,
         DiagnosticsConsent::crashesAndErrors},
        {"first run, unchecked", {}, true, false, {false}, false, 2, DiagnosticsConsent::disabled},
        {"first run, toggled back on",
         {},
         true,
         false,
         {false, true, false, true},
         true,
         2,
         DiagnosticsConsent::crashesAndErrors},
        {"stored crash-only stays crash-only",
         {{"shareCrashDiagnostics", true}},
         true,
         true,
         {},
         true,
         0,
         DiagnosticsConsent::crashOnly},
        {"completed without a stored choice",
         {{"completedOnboarding", true}},
         false,
         true,
         {},
         false,
         2,
         DiagnosticsConsent::disabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.stored);
        EXPECT_EQ(f.model->shareCrashDiagnosticsChoice.get(), c.initialBox);
        EXPECT_EQ(f.model->crashDiagnosticsChoiceIsCommitted(), c.initiallyCommitted);
        f.services.store.clearChanges();
        for (bool value : c.togglesBeforeGetStarted) {
            f.model->shareCrashDiagnosticsChoice = value;
        }
        if (!c.initiallyCommitted) {
            EXPECT_TRUE(f.services.store.changes().empty()) << "written before Get started";
        }
        f.model->getStarted();
        EXPECT_EQ(std::get<bool>(*f.services.store.object("shareCrashDiagnostics")), c.share);
        const auto version = f.services.store.object("diagnosticsConsentVersion");
        EXPECT_EQ(version ? std::get<std::int64_t>(*version) : 0, c.version);
        EXPECT_EQ(f.services.appSettings.diagnosticsConsent(), c.consent);
        EXPECT_EQ(f.model->step.get(), Step::language);
    }
}

TEST(OnboardingModelTest, aCommittedChoiceIsAppliedAtOnceAndSettingsChangesReachTheBox) {
    Fixture f({{"shareCrashDiagnostics", true}}); // crash only
    f.model->getStarted();
    EXPECT_EQ(f.services.appSettings.diagnosticsConsent(), DiagnosticsConsent::crashOnly);
    f.model->back();
    f.model->shareCrashDiagnosticsChoice = false;
    EXPECT_EQ(f.services.appSettings.diagnosticsConsent(), DiagnosticsConsent::disabled);

    // The settings window turns sharing on: the box follows without writing again.
    Fixture g;
    g.services.store.clearChanges();
    g.services.appSettings.setShareCrashDiagnostics(true);
    EXPECT_TRUE(g.model->crashDiagnosticsChoiceIsCommitted());
    g.services.appSettings.setShareCrashDiagnostics(false);
    EXPECT_FALSE(g.model->shareCrashDiagnosticsChoice.get());
    EXPECT_EQ(g.services.store.changes().size(), 2u); // the settings' own writes only
}

// ---- Footnote and disk ------------------------------------------------------------------------

TEST(OnboardingModelTest, downloadFootnoteAndDiskShortfall) {
    EXPECT_EQ(OnboardingModel::downloadFootnote(1'200'000'000, std::nullopt),
              "Vell One downloads this once (1.20 GB). After that, no internet needed.");
    EXPECT_EQ(OnboardingModel::downloadFootnote(
                  1'200'000'000, OnboardingModel::SpeakerDownload{"Sortformer", 250'000'000}),
              "Vell One downloads 1.20 GB for transcription and 250.0 MB for Sortformer speaker "
              "labels. After that, no internet needed.");
    struct Case {
        std::int64_t download;
        std::optional<std::int64_t> available;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {500'000'000, std::nullopt, std::nullopt},
        {500'000'000, 1'000'000'000, std::nullopt},
        {500'000'000, 999'999'999,
         "Not enough disk space. This needs about 1.00 GB free, and 1000.0 MB is available."},
        {INT64_MAX, INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnboardingModel::diskShortfallMessage(c.download, c.available), c.message);
    }
}

TEST(OnboardingModelTest, theSpeakerModelCountsInFootnoteAndDiskCheck) {
    Fixture f;
    DiarizationModelDescriptor speaker;
    speaker.id = "sortformer";
    speaker.displayName = "Sortformer";
    speaker.approximateDownloadBytes = 300'000'000;
    f.services.speakerModels = {speaker};
    f.services.freeDisk = 2'900'000'000; // enough for the recogniser alone (2.4 GB)
    EXPECT_EQ(f.model->diskWarning(), std::nullopt);
    f.services.appSettings.selectedDiarizationModelID = std::string("sortformer");
    EXPECT_EQ(*f.model->downloadFootnote(),
              "Vell One downloads 1.20 GB for transcription and 300.0 MB for Sortformer speaker "
              "labels. After that, no internet needed.");
    EXPECT_EQ(*f.model->diskWarning(), "Not enough disk space. This needs about 3.00 GB free, "
                                       "and 2.90 GB is available.");
    f.model->selectedModelID = "unknown";
    EXPECT_EQ(f.model->downloadFootnote(), std::nullopt);
    EXPECT_EQ(f.model->diskWarning(), std::nullopt);
}

// ---- Permissions ------------------------------------------------------------------------------

TEST(OnboardingModelTest, permissionTexts) {
    using M = MicrophonePermissionState;
    struct MicCase {
        M state;
        bool granted, enabled;
        const char* title;
    };
    for (const auto& c : {MicCase{M::notDetermined, false, true, "Allow"},
                          MicCase{M::authorized, true, true, "Allow"},
                          MicCase{M::denied, false, true, "Open Settings"},
                          MicCase{M::restricted, false, false, "Unavailable"}}) {
        Fixture f;
        f.services.setPermissions({c.state, false, false});
        EXPECT_EQ(f.model->microphoneGranted(), c.granted);
        EXPECT_EQ(f.model->microphoneRequestEnabled(), c.enabled);
        EXPECT_EQ(f.model->microphoneActionTitle(), c.title);
    }
    using S = SystemEventsPermissionState;
    struct AutomationCase {
        S state;
        bool requesting;
        const char* title;
        bool hasGuidance;
    };
    for (const auto& c :
         {AutomationCase{S::notDetermined, false, "Allow", true},
          AutomationCase{S::granted, false, "Allow", false},
          AutomationCase{S::denied, false, "Open Settings", true},
          AutomationCase{S::unavailable, false, "Try Again", true},
          AutomationCase{S::unavailable, true, "Waiting for approval\u2026", true}}) {
        Fixture f;
        f.services.setSystemEvents(c.state);
        f.services.setRequestingSystemEvents(c.requesting);
        EXPECT_EQ(f.model->systemEventsActionTitle(), c.title);
        EXPECT_EQ(f.model->systemEventsGuidance().has_value(), c.hasGuidance);
    }
}

TEST(OnboardingModelTest, pollingRefreshesEveryThreeQuartersOfASecondUntilBack) {
    Fixture f;
    f.walkTo(Step::permissions);
    f.settle();
    EXPECT_TRUE(f.model->isPolling());
    EXPECT_EQ(f.services.systemEventsRefreshes, 1);
    f.services.snapshot = {MicrophonePermissionState::authorized, false, false};
    f.clock->advance(0.5);
    f.settle();
    EXPECT_EQ(f.services.refreshes, 0);
    f.clock->advance(0.25);
    f.settle();
    EXPECT_EQ(f.services.refreshes, 1);
    EXPECT_TRUE(f.model->microphoneGranted());
    f.clock->advance(0.75);
    f.settle();
    EXPECT_EQ(f.services.refreshes, 2);

    f.model->requestAccessibility();
    EXPECT_TRUE(f.model->awaitingAccessibilityGrant());
    f.model->back();
    f.settle();
    EXPECT_FALSE(f.model->isPolling());
    EXPECT_FALSE(f.model->awaitingAccessibilityGrant());
    const int before = f.services.refreshes;
    f.clock->advance(3);
    f.settle();
    EXPECT_EQ(f.services.refreshes, before);
    EXPECT_EQ(f.clock->sleeperCount(), 0u);

    f.model->confirmTheme();
    EXPECT_TRUE(f.model->isPolling());
}

TEST(OnboardingModelTest, aGrantBringsTheWindowBackOnceAndOnlyOnThePermissionsStep) {
    struct Case {
        const char* name;
        bool leaveStep;
        bool alreadyGranted;
        int returns;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"grant while waiting", false, false, 1, {"requestAccessibility"}},
        {"grant after going back", true, false, 0, {"requestAccessibility"}},
        {"already granted", false, true, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int returns = 0;
        f.model->returnToSetup = [&] { ++returns; };
        f.walkTo(Step::permissions);
        f.settle();
        if (c.alreadyGranted) {
            f.services.snapshot.accessibility = true;
        }
        f.services.calls.clear();
        f.model->requestAccessibility();
        EXPECT_EQ(f.services.calls, c.calls);
        if (c.leaveStep) {
            f.model->back();
        }
        f.services.setPermissions({MicrophonePermissionState::authorized, true, false});
        f.settle();
        f.services.setPermissions({MicrophonePermissionState::authorized, true, false});
        f.settle();
        EXPECT_EQ(returns, c.returns);
    }
}

TEST(OnboardingModelTest, theAutomationRequestWaitsForItsGrant) {
    Fixture f;
    int returns = 0;
    f.model->returnToSetup = [&] { ++returns; };
    f.model->requestSystemEvents(); // not on the permissions step
    EXPECT_TRUE(f.services.calls.empty());
    f.walkTo(Step::permissions);
    f.services.calls.clear();
    f.services.setRequestingSystemEvents(true);
    f.model->requestSystemEvents();
    EXPECT_TRUE(f.services.calls.empty());
    f.services.setRequestingSystemEvents(false);
    f.model->requestSystemEvents();
    EXPECT_EQ(f.services.calls, (std::vector<std::string>{"requestSystemEvents"}));
    EXPECT_TRUE(f.model->awaitingSystemEventsGrant);
    f.services.setSystemEvents(SystemEventsPermissionState::granted);
    f.settle();
    EXPECT_EQ(returns, 1);
    EXPECT_FALSE(f.model->awaitingSystemEventsGrant);
}

TEST(OnboardingModelTest, aModelGoneBeforeItsHopsDoesNothing) {
    Fixture f;
    f.walkTo(Step::permissions);
    f.services.setInstalled("qwen3-asr-0.6b");
    f.services.milestones.clear();
    f.model.reset();
    f.clock->advance(1);
    f.settle();
    EXPECT_TRUE(f.services.milestones.empty());
}

// ---- The window controller --------------------------------------------------------------------

struct ControllerFixture : Fixture {
    explicit ControllerFixture(Stored stored = {}) : Fixture(std::move(stored)) {
        controller = std::make_unique<OnboardingWindowController>(
            main, clock, services, [this] { ++opened; },
            [this] {
                ++completed;
                controller.reset(); // as the application drops it
            });
        controller->dismissWindow = [this] { ++dismissed; };
    }
    std::unique_ptr<OnboardingWindowController> controller;
    int opened = 0, completed = 0, dismissed = 0;
};

TEST(OnboardingWindowControllerTest, finishWaitsForThePermissionsStepAndTheInstalledModel) {
    ControllerFixture f;
    EXPECT_FALSE(f.controller->hasCompleted());
    f.controller->show();
    EXPECT_EQ(f.opened, 1);
    EXPECT_EQ(f.services.milestones, (std::vector<std::string>{"app_setup_welcome"}));
    auto& model = f.controller->onboarding();
    model.getStarted();
    model.confirmLanguageAndModel();
    f.services.setInstalled("qwen3-asr-0.6b");
    f.controller->finish(); // theme step
    model.confirmTheme();
    f.services.installed.clear();
    f.controller->finish(); // still downloading
    EXPECT_EQ(f.completed, 0);
    f.services.installed.insert("qwen3-asr-0.6b");
    f.services.milestones.clear();
    f.services.events.clear();
    f.controller->finish();
    EXPECT_EQ(f.completed, 1);
    EXPECT_EQ(f.dismissed, 1);
    EXPECT_FALSE(f.controller);
    EXPECT_EQ(f.services.events, (std::vector<std::pair<std::string, std::string>>{
                                     {"onboarding_completed", "step=finish"}}));
    EXPECT_EQ(f.services.milestones,
              (std::vector<std::string>{"app_model_ready", "app_setup_completed"}));
}

TEST(OnboardingWindowControllerTest, finishRunsOnceAndReopeningOnPermissionsRestartsPolling) {
    ControllerFixture f({{"completedOnboarding", true}});
    f.controller->dismissWindow = nullptr;
    auto& model = f.controller->onboarding();
    model.getStarted();
    model.confirmLanguageAndModel();
    model.confirmTheme();
    f.controller->windowClosed();
    EXPECT_FALSE(model.isPolling());
    f.services.snapshot.accessibility = true;
    f.controller->show();
    EXPECT_TRUE(model.isPolling());
    EXPECT_TRUE(model.accessibilityGranted());  // a fresh snapshot first
    EXPECT_TRUE(f.services.milestones.empty()); // a tour records none

    f.services.installed.insert("qwen3-asr-0.6b");
    auto kept = std::move(f.controller);
    f.controller = nullptr;
    kept->finish();
    kept->finish();
    EXPECT_EQ(f.completed, 1);
    EXPECT_EQ(f.services.events.back().first, "onboarding_completed");
    EXPECT_EQ(std::count_if(f.services.events.begin(), f.services.events.end(),
                            [](const auto& e) { return e.first == "onboarding_completed"; }),
              1);
    EXPECT_TRUE(kept->hasCompleted());
    EXPECT_FALSE(model.isPolling());
    kept->show();
    EXPECT_EQ(f.opened, 1);
}

} // namespace
} // namespace vell
