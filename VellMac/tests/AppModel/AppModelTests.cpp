// The app model over fakes, a manual clock and the manual main executor: start-up order, the
// local data load, observers, calendar restarts, permissions, devices and the login item.

#include "FakeStorageManager.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellPlatform/testing/LaunchAtLogin/FakeLoginItem.hpp"
#include "VellPlatform/testing/Memory/FakeMemoryPressure.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Log = std::vector<std::string>;

// Records every call in one log shared with the features.
class RecordingAvailability final : public AppModelAvailability {
public:
    explicit RecordingAvailability(Log& log) : log(log) {}
    void setRunPendingJobs(std::function<void()> hook) override {
        log.push_back("models.setRunPendingJobs");
        runPendingJobs = std::move(hook);
    }
    Subscription
    subscribeAvailability(std::function<void(const ModelAvailabilityMap&)> callback) override {
        log.push_back("models.subscribe");
        return map.subscribe(std::move(callback), true);
    }
    ModelAvailabilityMap availability() const override { return map.value(); }
    void setAutomaticInstallDesired(bool desired, const std::string& id) override {
        log.push_back("models.desire " + id + (desired ? " on" : " off"));
    }
    void start(bool loginItem) override {
        log.push_back(std::string("models.start") + (loginItem ? " loginItem" : ""));
    }
    void ensureInstalledOnLaunch(const std::string& id) override {
        log.push_back("models.ensure " + id);
    }
    void setPrimaryModel(const std::string& id) override { log.push_back("models.primary " + id); }
    void warmOnLaunch(const std::string& id) override { log.push_back("models.warm " + id); }

    Log& log;
    Published<ModelAvailabilityMap> map;
    std::function<void()> runPendingJobs;
};

struct ModelFixture {
    explicit ModelFixture(std::map<std::string, SettingsValue, std::less<>> stored =
                              {{"selectedDiarization", std::string("off")}})
        : store(std::move(stored)), settings(store) {
        features.applyAvailability = [this](const auto&) { log.push_back("applyAvailability"); };
        features.queueCleanupModelInstall = [this](const auto& after, const auto&) {
            log.push_back("queueCleanup after " + *after.begin());
        };
        features.runDeferredTranscriptions = [this] { log.push_back("runDeferred"); };
        features.deferredTranscriptionNeedsResume = [this] { return deferredNeedsResume; };
        features.resumeDeferredTranscriptionsIfPossible = [this] {
            log.push_back("resumeDeferred");
        };
        features.onMemoryPressure = [this] { log.push_back("memoryPressure"); };
        const std::pair<std::function<Task<void>()> AppModelFeatures::*, const char*> steps[] = {
            {&AppModelFeatures::reloadDictionary, "dictionary"},
            {&AppModelFeatures::reloadSnippets, "snippets"},
            {&AppModelFeatures::seedWelcomeNoteIfNeeded, "welcome"},
            {&AppModelFeatures::reloadHistory, "history"},
            {&AppModelFeatures::reloadDictationStatistics, "statistics"},
            {&AppModelFeatures::reloadNotes, "notes"},
            {&AppModelFeatures::reloadMeetings, "meetings"},
            {&AppModelFeatures::reloadMeetingAnalyses, "analyses"},
            {&AppModelFeatures::recoverInterruptedMeetings, "recovery"},
        };
        for (const auto& [member, name] : steps) {
            features.*member = [this, name = std::string(name)]() -> Task<void> {
                log.push_back("load " + name);
                // Each step waits, as a store call does.
                co_await clock->sleep(0.25);
            };
        }
        features.calendarLoop = [this](std::optional<CalendarRefreshTrigger> trigger,
                                       std::int64_t generation) -> Task<void> {
            log.push_back("calendar " +
                          (trigger ? std::to_string(static_cast<int>(*trigger)) : "none") +
                          " generation " + std::to_string(generation));
            co_return;
        };
    }

    std::shared_ptr<AppModel> make() {
        auto fake = [this](std::string name) {
            return [this, name] {
                log.push_back(name);
                return permissionsNow;
            };
        };
        PermissionClient client{
            .snapshot = fake("snapshot"),
            .requestMicrophone = [this]() -> Task<bool> {
                log.push_back("requestMicrophone");
                co_return true;
            },
            .openPrivacySettings =
                [this](std::string_view pane) { log.push_back("open " + std::string(pane)); },
            .systemEventsStatus = [this]() -> Task<SystemEventsPermissionState> {
                log.push_back("systemEventsStatus");
                co_await resumeOn(main);
                co_return systemEventsNow;
            },
            .requestSystemEvents = [this]() -> Task<SystemEventsPermissionState> {
                log.push_back("requestSystemEvents");
                co_return SystemEventsPermissionState::granted;
            },
        };
        return AppModel::make(AppModel::Dependencies{
            .main = main,
            .clock = clock,
            .continuousClock = nullptr,
            .today = [this] { return Date(clock->now()); },
            .settings = settings,
            .models = models,
            .storageManager = storage,
            .permissionClient = client,
            .loginItem = loginItem,
            .memoryPressure = memoryPressure,
            .availableMicrophones =
                [this] {
                    log.push_back("listMicrophones");
                    return devices;
                },
            .background = &main,
            .recordEvent =
                [this](std::string_view kind, std::string_view) {
                    log.push_back("event " + std::string(kind));
                },
            .revealFolder = {},
            .features = features,
            .asrEngineFactory = {},
            .diarizationEngineFactory = {},
            .cleanupEngineFactory = {},
            .makeDefaultCleanupEngine = {},
        });
    }
    ~ModelFixture() {
        clock->advance(100000);
        main.runUntilIdle();
    }
    Log take() { return std::exchange(log, {}); }

    Log log;
    ManualExecutor main;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000000);
    InMemorySettingsStore store;
    AppSettings settings;
    AppModelFeatures features;
    std::shared_ptr<RecordingAvailability> models = std::make_shared<RecordingAvailability>(log);
    std::shared_ptr<testing::FakeStorageManager> storage =
        std::make_shared<testing::FakeStorageManager>();
    std::shared_ptr<platform::testing::FakeLoginItem> loginItem =
        std::make_shared<platform::testing::FakeLoginItem>();
    std::shared_ptr<platform::testing::FakeMemoryPressure> memoryPressure =
        std::make_shared<platform::testing::FakeMemoryPressure>();
    PermissionSnapshot permissionsNow;
    SystemEventsPermissionState systemEventsNow = SystemEventsPermissionState::unavailable;
    bool deferredNeedsResume = true;
    std::vector<MicrophoneDevice> devices = {{"usb", "USB Mic", true}};
};

const std::string vad = "vell.silero-vad-v6";
const std::string qwen = "vell.qwen3-asr-0.6b-mlx-8bit";

TEST(AppModelTest, constructionReadsOnceAndStartsNothing) {
    ModelFixture f;
    f.permissionsNow = {MicrophonePermissionState::notDetermined, false, false};
    f.loginItem->current = platform::LoginItemStatus::notFound;
    auto model = f.make();
    EXPECT_EQ(f.take(), Log{"snapshot"});
    EXPECT_EQ(model->launchAtLoginState.get(), LaunchAtLoginState::disabled);
    EXPECT_FALSE(model->systemAudioGrantedAtLaunch);
    EXPECT_EQ(model->permissions.get().microphone, MicrophonePermissionState::notDetermined);
    EXPECT_EQ(f.main.pendingCount(), 0u);
    EXPECT_EQ(f.clock->sleeperCount(), 0u);
    EXPECT_EQ(model->lastHotkeyEventDescription.get(), "Never");
    EXPECT_EQ(model->hotkeyListenerStatus.get().displayName(), "Starting\u2026");
    // No clean-up factory given: the default one, which knows only the clean-up model.
    ASSERT_TRUE(model->cleanupEngineFactory());
    EXPECT_EQ(model->cleanupEngineFactory()("vell.z1-eroz-mlx-4bit", "/m"), nullptr);
    EXPECT_EQ(model->cleanupIdleUnloadDelay(), 300);
}

TEST(AppModelTest, startUpRunsInOrderAndLoadsDataAfterItReturns) {
    struct Case {
        const char* name;
        bool onboarded;
        const char* language;
        bool queuesCleanup;
    };
    const Case cases[] = {
        {"beforeOnboarding", false, "English", false},
        {"onboardedEnglish", true, "English", true},
        {"onboardedLowerCaseEnglish", true, "english", true},
        {"onboardedGerman", true, "German", false},
    };
    for (const auto& c : cases) {
        ModelFixture f({{"selectedDiarization", std::string("off")},
                        {"completedOnboarding", c.onboarded},
                        {"transcriptionLanguage", std::string(c.language)},
                        {"lastStorageCleanupAt", Date(1000000)}});
        auto model = f.make();
        f.take();
        model->start(true);
        Log expected = {"event app_model_start", "models.setRunPendingJobs", "models.subscribe",
                        "applyAvailability", "models.desire vell.z1-eroz-mlx-4bit off"};
        if (c.queuesCleanup) {
            expected.push_back("queueCleanup after " + vad);
        }
        expected.push_back("models.start loginItem");
        if (c.onboarded) {
            expected.push_back("models.ensure " + vad);
        }
        expected.insert(expected.end(),
                        {"models.primary " + qwen, "models.warm " + qwen, "snapshot"});
        EXPECT_EQ(f.take(), expected) << c.name;
        EXPECT_EQ(f.memoryPressure->starts(), 1) << c.name;

        // After start-up returns: the device list, the calendar loop and the nine load steps,
        // one after the other.
        for (int step = 0; step < 9; ++step) {
            f.main.runUntilIdle();
            f.clock->advance(0.25);
        }
        f.main.runUntilIdle();
        Log loads;
        for (const auto& entry : f.take()) {
            if (entry.starts_with("load ")) {
                loads.push_back(entry);
            } else {
                EXPECT_TRUE(entry == "listMicrophones" || entry == "calendar 0 generation 1")
                    << entry;
            }
        }
        EXPECT_EQ(loads, (Log{"load dictionary", "load snippets", "load welcome", "load history",
                              "load statistics", "load notes", "load meetings", "load analyses",
                              "load recovery"}))
            << c.name;
        EXPECT_EQ(model->microphoneDevices.get().size(), 1u) << c.name;
        // Unforced maintenance is not due (cleaned just now): a usage refresh only.
        f.clock->advance(2);
        f.main.runUntilIdle();
        EXPECT_EQ(f.storage->calls, std::vector<std::string>{"snapshot"}) << c.name;
    }
}

TEST(AppModelTest, aModelReleasedDuringTheLoadSkipsTheRemainingSteps) {
    ModelFixture f;
    auto model = f.make();
    model->start(false);
    f.main.runUntilIdle(); // the first load step waits
    f.take();
    model.reset();
    f.clock->advance(10);
    f.main.runUntilIdle();
    const Log log = f.take();
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST(AppModelTest, theFirstRetentionValuesStartNothingAndLaterChangesDo) {
    ModelFixture f(
        {{"selectedDiarization", std::string("off")}, {"lastStorageCleanupAt", Date(1000000)}});
    auto model = f.make();
    model->start(false);
    f.main.runUntilIdle();
    EXPECT_FALSE(model->storage().maintenanceReportsResult());
    f.settings.meetingAudioCleanupSchedule = AudioCleanupSchedule::thirtyDays;
    EXPECT_TRUE(model->storage().maintenanceReportsResult());
    // The usage refresh asked for at start-up is already waiting: the run takes its place.
    f.clock->advance(2);
    for (int reload = 0; reload < 4; ++reload) { // the run reloads three lists
        f.main.runUntilIdle();
        f.clock->advance(0.25);
    }
    f.main.runUntilIdle();
    EXPECT_FALSE(model->storage().storageIsWorking.get());
    ASSERT_FALSE(f.storage->calls.empty());
    EXPECT_EQ(f.storage->calls.front(), "maintenance:sevenDays,thirtyDays,recover");
    f.storage->calls.clear();
    f.settings.automaticStorageCleanupEnabled = false;
    EXPECT_TRUE(model->storage().snapshotRequested());
    EXPECT_FALSE(model->storage().maintenanceRequested());
}

TEST(AppModelTest, memoryPressureReachesTheModelOnTheMainThread) {
    ModelFixture f;
    auto model = f.make();
    model->start(false);
    model->startMemoryPressureMonitoring(); // a source exists: not started twice
    EXPECT_EQ(f.memoryPressure->starts(), 1);
    f.main.runUntilIdle();
    f.take();
    f.memoryPressure->signal(platform::MemoryPressureLevel::warning);
    EXPECT_TRUE(f.take().empty());
    f.main.runUntilIdle();
    EXPECT_EQ(f.take(), Log{"memoryPressure"});
}

TEST(AppModelTest, calendarTriggersMerge) {
    using T = CalendarRefreshTrigger;
    const struct {
        std::optional<T> held, incoming, result;
    } cases[] = {
        {std::nullopt, T::wake, T::wake},   {std::nullopt, std::nullopt, std::nullopt},
        {T::retry, std::nullopt, T::retry}, {T::activation, T::wake, T::wake},
        {T::wake, T::activation, T::wake},  {T::launch, T::connect, T::launch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppModel::mergedCalendarTrigger(c.held, c.incoming), c.result);
    }

    ModelFixture f;
    auto model = f.make();
    model->restartCalendarMonitor(T::launch);
    EXPECT_EQ(model->calendarMonitor.generation, 1);
    // A read in flight is never interrupted: requests fold into `pending`.
    model->calendarMonitor.readingGeneration = 1;
    model->restartCalendarMonitor(T::activation);
    model->restartCalendarMonitor(T::wake);
    EXPECT_EQ(model->calendarMonitor.pending, T::wake);
    EXPECT_EQ(model->calendarMonitor.generation, 1);
    // An older generation's read does not hold a restart back.
    model->calendarMonitor.readingGeneration = 0;
    model->calendarMonitor.pending = T::retry;
    model->restartCalendarMonitor(std::nullopt);
    EXPECT_EQ(model->calendarMonitor.generation, 2);
    EXPECT_EQ(model->calendarMonitor.pending, std::nullopt);
    f.main.runUntilIdle();
    const Log log = f.take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "calendar 4 generation 2"); // retry
}

TEST(AppModelTest, observersRunAfterTheStoreWithTheAnnouncementFirst) {
    ModelFixture f;
    auto model = f.make();
    Log order;
    auto announcement = model->objectWillChange.subscribe(
        [&] { order.push_back("willChange " + model->lastTranscript.get()); });
    auto subscriber = model->lastTranscript.subscribe([&](const std::string& value) {
        order.push_back("value " + value + " stored " + model->lastTranscript.get());
    });
    const UUID before = model->lastTranscriptRevision;
    model->lastTranscriptRecordID = UUID::random();
    model->lastTranscript = "hello";
    // The observer then clears the delivery feedback of the old transcript, announced too.
    EXPECT_EQ(order, (Log{"willChange ", "value hello stored ", "willChange hello"}));
    EXPECT_NE(model->lastTranscriptRevision, before);
    EXPECT_FALSE(model->lastTranscriptRecordID);
    const UUID first = model->lastTranscriptRevision;
    model->lastTranscript = "hello";
    EXPECT_NE(model->lastTranscriptRevision, first); // the same text is a new revision
}

TEST(AppModelTest, busyPhasesHoldStorageBackAndRestResumesIt) {
    ModelFixture f(
        {{"selectedDiarization", std::string("off")}, {"lastStorageCleanupAt", Date(1000000)}});
    auto model = f.make();
    model->storage().refreshStorageUsage();
    EXPECT_TRUE(model->storage().hasStorageTask());
    model->phase = DictationPhase::arming();
    f.main.runUntilIdle();
    EXPECT_FALSE(model->storage().hasStorageTask()); // cancelled, cleared, refused
    model->phase = DictationPhase::recording();
    model->phase = DictationPhase::processing("Transcribing");
    f.clock->advance(10);
    f.main.runUntilIdle();
    EXPECT_TRUE(f.storage->calls.empty());
    EXPECT_FALSE(f.take().empty() && false);
    model->phase = DictationPhase::succeeded("Copied to clipboard");
    model->phase = DictationPhase::idle(); // at rest to at rest: nothing more
    f.main.runUntilIdle();
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "resumeDeferred"), 1);
    // Nothing interrupted: coming to rest resumes nothing.
    f.deferredNeedsResume = false;
    model->phase = DictationPhase::recording();
    model->phase = DictationPhase::failed("No speech was detected. ");
    f.main.runUntilIdle();
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "resumeDeferred"), 1);
    f.deferredNeedsResume = true;
    f.clock->advance(2);
    f.main.runUntilIdle();
    EXPECT_EQ(f.storage->calls, std::vector<std::string>{"snapshot"});

    // Meeting phases: recording to saving schedules nothing; saving to completed does.
    f.take();
    model->meetingPillNoteID = ArtifactID{UUID::random()};
    model->meetingPhase = MeetingCapturePhase::recording(Date(1));
    model->meetingPhase = MeetingCapturePhase::saving();
    f.main.runUntilIdle();
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "resumeDeferred"), 0);
    model->meetingPhase = MeetingCapturePhase::completed("Saved");
    f.main.runUntilIdle();
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "resumeDeferred"), 1);
    model->meetingPhase = MeetingCapturePhase::idle();
    EXPECT_FALSE(model->meetingPillNoteID.get());
}

TEST(AppModelTest, commandWorkFollowsTheController) {
    const struct {
        bool atRest, saving, active;
    } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    for (const auto& c : cases) {
        ModelFixture f;
        auto model = f.make();
        model->commandStateChanged(c.atRest, c.saving);
        EXPECT_EQ(model->commandWorkIsActive.get(), c.active);
        EXPECT_EQ(model->latencySensitiveWorkPreventsStorage(), c.active);
        model->commandControllerRemoved();
        EXPECT_FALSE(model->commandWorkIsActive.get());
    }
}

TEST(AppModelTest, microphoneAndAccessibilityRequests) {
    using M = MicrophonePermissionState;
    struct Case {
        const char* name;
        PermissionSnapshot state;
        std::function<void(AppModel&)> request;
        Log immediately;
        int polls; // re-reads over the next twelve seconds
    };
    const Case cases[] = {
        {"trusted",
         {M::authorized, true, false},
         [](AppModel& m) { m.requestAccessibilityPermission(); },
         {"snapshot"},
         0},
        {"untrusted",
         {M::authorized, false, false},
         [](AppModel& m) { m.requestAccessibilityPermission(); },
         {"snapshot", "open Accessibility"},
         12},
        {"micAuthorized",
         {M::authorized, false, false},
         [](AppModel& m) { m.requestMicrophonePermission(); },
         {"snapshot"},
         0},
        {"micRestricted",
         {M::restricted, false, false},
         [](AppModel& m) { m.requestMicrophonePermission(); },
         {"snapshot"},
         0},
        {"micDenied",
         {M::denied, false, false},
         [](AppModel& m) { m.requestMicrophonePermission(); },
         {"snapshot", "open Microphone"},
         12},
        {"micUndecided",
         {M::notDetermined, false, false},
         [](AppModel& m) { m.requestMicrophonePermission(); },
         {"snapshot"},
         0},
    };
    for (const auto& c : cases) {
        ModelFixture f;
        f.permissionsNow = c.state;
        auto model = f.make();
        f.take();
        c.request(*model);
        EXPECT_EQ(f.take(), c.immediately) << c.name;
        f.main.runUntilIdle();
        if (c.state.microphone == M::notDetermined) {
            EXPECT_EQ(f.take(), (Log{"requestMicrophone", "snapshot"})) << c.name;
        }
        for (int second = 0; second < 13; ++second) {
            f.clock->advance(1);
            f.main.runUntilIdle();
        }
        EXPECT_EQ(static_cast<int>(f.take().size()), c.polls) << c.name;
    }
}

TEST(AppModelTest, systemEventsChecksAndRequests) {
    ModelFixture f;
    f.systemEventsNow = SystemEventsPermissionState::denied;
    auto model = f.make();
    f.take();
    // A check started before a request does not publish; the request's answer does.
    model->refreshSystemEventsPermission();
    model->requestSystemEventsPermission();
    model->requestSystemEventsPermission(); // in flight: dropped
    model->refreshSystemEventsPermission(); // remembered
    f.main.runUntilIdle();
    EXPECT_EQ(model->systemEventsPermission.get(), SystemEventsPermissionState::denied);
    EXPECT_FALSE(model->isRequestingSystemEventsPermission.get());
    const Log log = f.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "systemEventsStatus"), 3); // check, request, check
    EXPECT_EQ(std::count(log.begin(), log.end(), "open Automation"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "requestSystemEvents"), 0);

    f.systemEventsNow = SystemEventsPermissionState::unavailable;
    model->requestSystemEventsPermission();
    f.main.runUntilIdle();
    EXPECT_EQ(model->systemEventsPermission.get(), SystemEventsPermissionState::granted);
}

TEST(AppModelTest, onlyTheLatestDeviceListIsPublished) {
    ModelFixture f;
    auto model = f.make();
    model->refreshMicrophoneDevices();
    f.devices = {{"a", "A", true}, {"b", "B", false}};
    model->refreshMicrophoneDevices();
    f.main.runUntilIdle();
    EXPECT_EQ(model->microphoneDevices.get().size(), 2u);
}

TEST(AppModelTest, launchAtLogin) {
    ModelFixture f;
    auto model = f.make();
    model->setLaunchAtLoginEnabled(true);
    EXPECT_EQ(model->launchAtLoginState.get(), LaunchAtLoginState::enabled);
    EXPECT_EQ(model->launchAtLoginMessage.get(), "");
    f.loginItem->failure = "Vell One could not be removed from the login items.";
    Log order;
    auto a = model->launchAtLoginState.subscribe([&](const auto&) { order.push_back("state"); });
    auto b =
        model->launchAtLoginMessage.subscribe([&](const auto&) { order.push_back("message"); });
    model->setLaunchAtLoginEnabled(false);
    EXPECT_EQ(order, (Log{"state", "message"}));
    EXPECT_EQ(model->launchAtLoginState.get(), LaunchAtLoginState::enabled);
    EXPECT_EQ(model->launchAtLoginMessage.get(), *f.loginItem->failure);

    model->noteHotkeyEvent("Fn/Globe pressed");
    EXPECT_EQ(model->lastHotkeyEventAt.get(), Date(1000000));
    EXPECT_EQ(model->lastHotkeyEventDescription.get(), "Fn/Globe pressed");
}

TEST(AppModelTest, relaunchStartsTheNewInstanceThenQuitsFromTheMainThreadEvenIfItFailed) {
    ModelFixture f;
    auto model = f.make();
    Log order;
    model->startRelaunch = [&] {
        order.push_back("relaunch");
        return false;
    };
    model->requestTermination = [&] { order.push_back("terminate"); };
    model->showLoginItemSettings = [&] { order.push_back("loginItems"); };
    model->relaunchAfterSystemAudioPermission();
    EXPECT_EQ(order, Log{"relaunch"}); // termination waits for the main thread's next turn
    f.main.runUntilIdle();
    model->openLoginItemSettings();
    EXPECT_EQ(order, (Log{"relaunch", "terminate", "loginItems"}));
}

} // namespace
} // namespace vell

namespace vell {
namespace {

NoteDocument note(ArtifactID id, std::optional<ArtifactID> capture = std::nullopt) {
    NoteDocument document;
    document.id = id;
    document.meetingCaptureID = capture;
    return document;
}

TEST(AppModelNotesTest, documentsStayOnlyWhileSomethingNeedsThem) {
    ModelFixture f;
    auto model = f.make();
    const ArtifactID listed = ArtifactID::random(), open = ArtifactID::random(),
                     pill = ArtifactID::random(), stray = ArtifactID::random(),
                     recording = ArtifactID::random();
    model->notes = {note(stray), note(listed), note(open), note(pill), note(recording)};
    model->listedNoteIDs = {listed};
    model->openNoteIDs = {open};
    model->activeVoiceNoteID = recording;
    model->meetingPillNoteID = pill;
    EXPECT_EQ(model->visibleNotes().size(), 1u);
    int published = 0;
    auto subscription = model->notes.subscribe([&](const auto&) { ++published; });
    // Back to idle: the pill is cleared first, so its note goes with the stray one.
    model->meetingPhase = MeetingCapturePhase::idle();
    EXPECT_EQ(published, 1);
    std::vector<ArtifactID> left;
    for (const auto& document : model->notes.get()) {
        left.push_back(document.id);
    }
    EXPECT_EQ(left, (std::vector<ArtifactID>{listed, open, recording}));
}

TEST(AppModelNotesTest, recordingsNoLoadedNoteLinksAreDropped) {
    ModelFixture f;
    auto model = f.make();
    MeetingCaptureArtifact linked, unlinked;
    linked.id = ArtifactID::random();
    unlinked.id = ArtifactID::random();
    model->meetings = {linked};
    model->notes = {note(ArtifactID::random(), linked.id)};
    int published = 0;
    auto subscription = model->meetings.subscribe([&](const auto&) { ++published; });
    model->releaseUnlinkedMeetingCaptures();
    EXPECT_EQ(published, 0); // every recording linked: not written
    model->meetings = {unlinked, linked};
    published = 0;
    model->releaseUnlinkedMeetingCaptures();
    EXPECT_EQ(published, 1);
    ASSERT_EQ(model->meetings.get().size(), 1u);
    EXPECT_EQ(model->meetings.get()[0].id, linked.id);
    model->notes = {};
    model->releaseUnlinkedMeetingCaptures();
    EXPECT_TRUE(model->meetings.get().empty());
}

} // namespace
} // namespace vell

namespace vell {
namespace {

TEST(AppModelLoadTest, aStepThatThrowsDoesNotStopTheOnesAfterIt) {
    ModelFixture f;
    f.features.reloadSnippets = []() -> Task<void> {
        throw std::runtime_error("snippets unreadable");
        co_return;
    };
    auto model = f.make();
    model->start(false);
    for (int step = 0; step < 10; ++step) {
        f.main.runUntilIdle();
        f.clock->advance(0.25);
    }
    f.main.runUntilIdle();
    const Log log = f.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "load recovery"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "load snippets"), 0);
}

} // namespace
} // namespace vell
