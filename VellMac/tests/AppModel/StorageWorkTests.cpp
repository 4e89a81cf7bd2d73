// The storage work over a fake storage actor, a manual clock and the manual main executor.

#include "FakeStorageManager.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellMac/AppModel/StorageWork.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Calls = std::vector<std::string>;

DictationRecord dictationRecord(UUID id) {
    DictationRecord record;
    record.id = id;
    return record;
}

NoteDocument noteWithID(UUID id) {
    NoteDocument note;
    note.id = ArtifactID{id};
    return note;
}

AudioStorageFinalization dictation(UUID id, bool keep) {
    return {AudioStorageFinalization::Dictation{dictationRecord(id), keep}};
}

AudioStorageFinalization voiceNote(UUID id, bool keep) {
    return {AudioStorageFinalization::VoiceNote{noteWithID(id), keep}};
}

AudioStorageFinalization meeting(UUID id, bool keep) {
    MeetingCaptureArtifact capture;
    capture.id = ArtifactID{id};
    return {AudioStorageFinalization::Meeting{capture, noteWithID(UUID::random()), keep}};
}

struct StorageFixture {
    explicit StorageFixture(bool withManager = true,
                            std::map<std::string, SettingsValue, std::less<>> stored = {})
        : store(std::move(stored)), settings(store) {
        if (!withManager) {
            manager.reset();
        }
        work = StorageWork::make(
            owner, StorageWork::Environment{
                       .main = main,
                       .clock = clock,
                       .today = [this] { return Date(clock->now()); },
                       .settings = settings,
                       .manager = manager,
                       .latencySensitiveWorkPreventsStorage = [this] { return busy; },
                       .reloadHistory = [this]() -> Task<void> {
                           manager ? manager->calls.push_back("reloadHistory") : void();
                           if (slowReload) {
                               co_await clock->sleep(1);
                           }
                       },
                       .reloadNotes = [this]() -> Task<void> {
                           manager ? manager->calls.push_back("reloadNotes") : void();
                           co_return;
                       },
                       .reloadMeetings = [this]() -> Task<void> {
                           manager ? manager->calls.push_back("reloadMeetings") : void();
                           co_return;
                       },
                       .recordEvent =
                           [this](std::string_view kind, std::string_view detail) {
                               events.push_back(std::string(kind) + " " + std::string(detail));
                           },
                       .revealFolder = [this](const auto& path) { revealed.push_back(path); },
                       .retainOwner = {},
                   });
    }
    // Every task ends before the clock and the executor go: busy refuses new ones.
    ~StorageFixture() {
        busy = true;
        work->cancelStorageTasks();
        main.runUntilIdle();
        clock->advance(1000);
        main.runUntilIdle();
    }
    // Runs what is queued now, then lets `seconds` pass and runs what that woke.
    void pass(double seconds) {
        main.runUntilIdle();
        clock->advance(seconds);
        main.runUntilIdle();
    }
    Calls takeCalls() { return std::exchange(manager->calls, {}); }

    ManualExecutor main;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000000);
    InMemorySettingsStore store;
    AppSettings settings;
    ChangeAnnouncement owner;
    std::shared_ptr<testing::FakeStorageManager> manager =
        std::make_shared<testing::FakeStorageManager>();
    bool busy = false;
    // The history reload takes a second, so a test can act while a unit is in progress.
    bool slowReload = false;
    std::vector<std::string> events;
    std::vector<std::filesystem::path> revealed;
    std::shared_ptr<StorageWork> work;
};

TEST(StorageWorkTest, theQueueHoldsTheLastDecisionPerRecording) {
    StorageFixture f;
    f.busy = true; // nothing runs
    const UUID shared = UUID::random();
    f.work->enqueueAudioStorageFinalization(dictation(shared, true));
    f.work->enqueueAudioStorageFinalization(voiceNote(shared, true)); // same UUID, other kind
    const UUID firstID = f.work->pendingFinalizations().front().id;
    f.work->enqueueAudioStorageFinalization(dictation(shared, false));
    const auto& queue = f.work->pendingFinalizations();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].work.caseName(), "voiceNote");
    EXPECT_EQ(queue[1].work.caseName(), "dictation");
    EXPECT_FALSE(queue[1].work.wantsRetention());
    EXPECT_NE(queue[1].id, firstID);
    EXPECT_FALSE(f.work->hasStorageTask());
}

TEST(StorageWorkTest, eachRecordingIsKeptOrRemovedAfterThePause) {
    struct Case {
        const char* name;
        AudioStorageFinalization work;
        bool hasSpace;
        Calls calls;
        std::vector<std::string> events;
        bool notice;
    };
    const Case cases[] = {
        {"keptDictation",
         dictation(UUID::random(), true),
         true,
         {"hasSpace", "compactDictation", "reloadHistory"},
         {},
         false},
        {"unwantedDictation",
         dictation(UUID::random(), false),
         true,
         {"discardDictation", "reloadHistory"},
         {},
         false},
        {"wantedButNoRoom",
         dictation(UUID::random(), true),
         false,
         {"hasSpace", "discardDictation", "reloadHistory"},
         {"capture_audio_temporary kind=dictation; reason=lowStorage"},
         true},
        {"keptVoiceNote",
         voiceNote(UUID::random(), true),
         true,
         {"hasSpace", "compactVoiceNote", "reloadNotes"},
         {},
         false},
        {"meetingNoRoom",
         meeting(UUID::random(), true),
         false,
         {"hasSpace", "discardMeeting", "reloadNotes", "reloadMeetings"},
         {"capture_audio_temporary kind=meeting; reason=lowStorage"},
         true},
    };
    for (const auto& c : cases) {
        StorageFixture f(true, {{"lastStorageCleanupAt", Date(1000000)}});
        f.manager->hasSpace = c.hasSpace;
        f.work->enqueueAudioStorageFinalization(c.work);
        f.pass(1.9);
        EXPECT_TRUE(f.takeCalls().empty()) << c.name; // the 2-second pause
        f.pass(0.1);
        EXPECT_EQ(f.takeCalls(), c.calls) << c.name;
        EXPECT_EQ(f.events, c.events) << c.name;
        EXPECT_EQ(f.work->retainedAudioNotice.get().has_value(), c.notice) << c.name;
        EXPECT_TRUE(f.work->pendingFinalizations().empty()) << c.name;
        EXPECT_TRUE(f.work->snapshotRequested()) << c.name;
        // The usage refresh follows two seconds later, then the chain stops.
        f.pass(2);
        EXPECT_EQ(f.takeCalls(), Calls{"snapshot"}) << c.name;
        EXPECT_FALSE(f.work->hasStorageTask()) << c.name;
    }
}

TEST(StorageWorkTest, latencySensitiveWorkHoldsStorageBackAndCancelsARunningPause) {
    StorageFixture f;
    f.work->refreshStorageUsage();
    EXPECT_TRUE(f.work->hasStorageTask());
    f.busy = true;
    f.work->cancelStorageTasks();
    f.pass(0);
    EXPECT_FALSE(f.work->hasStorageTask()); // cleared itself; rescheduling refused
    f.pass(10);
    EXPECT_TRUE(f.takeCalls().empty());
    f.busy = false;
    f.work->scheduleStorageWorkIfPossible(2);
    f.pass(2);
    EXPECT_EQ(f.takeCalls(), Calls{"snapshot"});
    EXPECT_FALSE(f.work->snapshotRequested());
}

TEST(StorageWorkTest, maintenanceRunsAndReports) {
    struct Case {
        const char* name;
        std::int64_t reclaimed;
        std::optional<std::string> failure;
        std::string message;
        bool stamped;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"freed", 1500000, std::nullopt, "Freed 1.5 MB", true, {}},
        {"nothingFreed", 0, std::nullopt, "", true, {}},
        {"failed",
         0,
         "the store could not be read",
         "Couldn\u2019t free space: the store could not be read",
         false,
         {"storage_maintenance_failed the store could not be read"}},
    };
    for (const auto& c : cases) {
        StorageFixture f;
        f.manager->reclaimedBytes = c.reclaimed;
        f.manager->maintenanceFailure = c.failure;
        f.work->cleanUpStorage();
        EXPECT_TRUE(f.work->storageIsWorking.get()) << c.name;
        f.pass(0); // a user's request does not wait
        Calls expected = {"maintenance:sevenDays,sevenDays,recover"};
        if (!c.failure) {
            expected.push_back("compactBacklog:1");
        }
        expected.insert(expected.end(),
                        {"reloadHistory", "reloadNotes", "reloadMeetings", "snapshot"});
        EXPECT_EQ(f.takeCalls(), expected) << c.name;
        EXPECT_EQ(f.work->storageMessage.get(), c.message) << c.name;
        EXPECT_FALSE(f.work->storageIsWorking.get()) << c.name;
        EXPECT_FALSE(f.work->maintenanceRequested()) << c.name;
        EXPECT_EQ(settingsDate(f.store, "lastStorageCleanupAt").has_value(), c.stamped) << c.name;
        EXPECT_EQ(f.events, c.events) << c.name;
    }
}

TEST(StorageWorkTest, unforcedMaintenanceRunsOnlyWhenDue) {
    const double now = 1000000;
    struct Case {
        const char* name;
        std::map<std::string, SettingsValue, std::less<>> stored;
        bool maintenance;
    };
    const Case cases[] = {
        {"neverCleaned", {}, true},
        {"cleanedADayAgo", {{"lastStorageCleanupAt", Date(now - 86400)}}, true},
        {"cleanedRecently", {{"lastStorageCleanupAt", Date(now - 100)}}, false},
        {"automaticCleanupOff", {{"automaticStorageCleanup", false}}, false},
    };
    for (const auto& c : cases) {
        StorageFixture f(true, c.stored);
        f.work->runStorageMaintenance(false);
        EXPECT_EQ(f.work->storageIsWorking.get(), c.maintenance) << c.name;
        f.pass(2);
        const Calls calls = f.takeCalls();
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.front() == "snapshot", !c.maintenance) << c.name;
        EXPECT_TRUE(f.work->storageMessage.get().empty()) << c.name;
    }
}

TEST(StorageWorkTest, aReportingRequestGoesAheadOfQueuedAudio) {
    StorageFixture f(true, {{"lastStorageCleanupAt", Date(1000000)}});
    f.work->enqueueAudioStorageFinalization(dictation(UUID::random(), false));
    f.work->runStorageMaintenance(true);
    f.pass(2);
    const Calls calls = f.takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "maintenance:sevenDays,sevenDays,recover");
    EXPECT_EQ(f.work->pendingFinalizations().size(), 1u);
    f.pass(2);
    EXPECT_EQ(f.takeCalls(), (Calls{"discardDictation", "reloadHistory"}));
}

TEST(StorageWorkTest, aFailedNoteRemovalIsRetriedByTheNextMaintenanceRun) {
    StorageFixture f(true, {{"lastStorageCleanupAt", Date(1000000)}});
    f.manager->discardFailures = 1;
    f.work->enqueueAudioStorageFinalization(voiceNote(UUID::random(), false));
    f.pass(2);
    EXPECT_EQ(f.takeCalls(), (Calls{"discardNote", "reloadNotes"}));
    EXPECT_TRUE(f.work->pendingFinalizations().empty());
    EXPECT_EQ(f.events, std::vector<std::string>{"capture_audio_discard_failed kind=voiceNote"});
    f.pass(2); // the usage refresh
    f.takeCalls();
    f.work->cleanUpStorage();
    f.pass(0);
    EXPECT_EQ(f.work->pendingFinalizations().size(), 1u);
    f.takeCalls();
    f.pass(2);
    EXPECT_EQ(f.takeCalls(), (Calls{"discardNote", "reloadNotes"}));
    EXPECT_TRUE(f.work->pendingFinalizations().empty());
}

TEST(StorageWorkTest, aCompletedFinalizationRequestsTheDueDailyCleanUp) {
    StorageFixture f; // never cleaned: due
    f.work->enqueueAudioStorageFinalization(dictation(UUID::random(), false));
    f.pass(2);
    EXPECT_TRUE(f.work->maintenanceRequested());
    EXPECT_FALSE(f.work->maintenanceReportsResult());
    EXPECT_TRUE(f.work->storageIsWorking.get());
    f.takeCalls();
    f.pass(2);
    EXPECT_EQ(f.takeCalls().front(), "maintenance:sevenDays,sevenDays,recover");
    EXPECT_FALSE(f.work->storageIsWorking.get());
}

TEST(StorageWorkTest, aNewDecisionDuringARunReplacesTheQueuedOneAndRunsLater) {
    StorageFixture f(true, {{"lastStorageCleanupAt", Date(1000000)}});
    f.slowReload = true;
    const UUID recording = UUID::random();
    f.work->enqueueAudioStorageFinalization(dictation(recording, false));
    f.pass(2); // removing the audio; the reload is under way
    EXPECT_EQ(f.takeCalls(), (Calls{"discardDictation", "reloadHistory"}));
    f.work->enqueueAudioStorageFinalization(dictation(recording, true));
    ASSERT_EQ(f.work->pendingFinalizations().size(), 1u);
    const UUID newer = f.work->pendingFinalizations().front().id;
    f.pass(1); // the run ends with its own copy and removes nothing
    ASSERT_EQ(f.work->pendingFinalizations().size(), 1u);
    EXPECT_EQ(f.work->pendingFinalizations().front().id, newer);
    f.pass(2);
    EXPECT_EQ(f.takeCalls(), (Calls{"hasSpace", "compactDictation", "reloadHistory"}));
    f.pass(1);
    EXPECT_TRUE(f.work->pendingFinalizations().empty());
}

TEST(StorageWorkTest, aCancelledUnitKeepsItsEntryAndIsRedone) {
    StorageFixture f(true, {{"lastStorageCleanupAt", Date(1000000)}});
    f.slowReload = true;
    f.work->enqueueAudioStorageFinalization(dictation(UUID::random(), false));
    f.pass(2);
    EXPECT_EQ(f.takeCalls(), (Calls{"discardDictation", "reloadHistory"}));
    f.busy = true;
    f.work->cancelStorageTasks();
    f.pass(1);
    EXPECT_EQ(f.work->pendingFinalizations().size(), 1u);
    EXPECT_FALSE(f.work->hasStorageTask());
    EXPECT_FALSE(f.work->snapshotRequested());
    f.busy = false;
    f.work->scheduleStorageWorkIfPossible(2);
    f.pass(2);
    EXPECT_EQ(f.takeCalls(), (Calls{"discardDictation", "reloadHistory"}));
    f.pass(1);
    EXPECT_TRUE(f.work->pendingFinalizations().empty());
}

TEST(StorageWorkTest, retentionChangesApplyAtOnce) {
    StorageFixture f(true, {{"lastStorageCleanupAt", Date(1000000)}});
    f.work->retentionSettingsChanged(true);
    EXPECT_TRUE(f.work->maintenanceReportsResult());
    f.pass(0);
    EXPECT_EQ(f.takeCalls().front(), "maintenance:sevenDays,sevenDays,recover");
    f.work->retentionSettingsChanged(false);
    EXPECT_TRUE(f.work->snapshotRequested());
    EXPECT_FALSE(f.work->maintenanceRequested());
}

TEST(StorageWorkTest, cleanUpBeforeAModelInstall) {
    StorageFixture f(true, {{"automaticStorageCleanup", false}});
    auto first = spawn(f.main, f.work->prepareStorageForModelInstall());
    auto second = spawn(f.main, f.work->prepareStorageForModelInstall());
    f.main.runUntilIdle();
    EXPECT_TRUE(first.isDone() && second.isDone());
    EXPECT_EQ(f.takeCalls(), Calls{"maintenance:always,always"});
    EXPECT_EQ(settingsDate(f.store, "lastStorageCleanupAt"), Date(1000000));

    f.busy = true;
    auto refused = spawn(f.main, f.work->prepareStorageForModelInstall());
    f.main.runUntilIdle();
    EXPECT_TRUE(refused.isDone());
    EXPECT_TRUE(f.takeCalls().empty());
}

TEST(StorageWorkTest, withoutAStorageManagerNothingHappens) {
    StorageFixture f(false);
    f.work->enqueueAudioStorageFinalization(dictation(UUID::random(), true));
    f.work->cleanUpStorage();
    f.work->runStorageMaintenance(true);
    f.work->showRecoveredRecordings();
    EXPECT_TRUE(f.work->pendingFinalizations().empty());
    EXPECT_FALSE(f.work->hasStorageTask());
    EXPECT_FALSE(f.work->storageIsWorking.get());
    EXPECT_TRUE(f.revealed.empty());
}

TEST(StorageWorkTest, recoveredRecordingsAreRevealed) {
    StorageFixture f;
    f.work->showRecoveredRecordings();
    EXPECT_EQ(f.revealed, std::vector<std::filesystem::path>{"/data/Recovered Recordings"});
}

TEST(StorageWorkTest, fileSizes) {
    const std::pair<std::int64_t, const char*> cases[] = {{1, "1 byte"},
                                                          {999, "999 bytes"},
                                                          {340000, "340 KB"},
                                                          {1500000, "1.5 MB"},
                                                          {2350000000, "2.35 GB"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(StorageWork::formattedFileSize(bytes), text);
    }
}

} // namespace
} // namespace vell
