// The shell's rules without a display: launch routing and links, sections and panes, the
// remembered settings pane, the window opener, the relaunch gate and quitting with a stuck task.

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/Shell/AppTermination.hpp"
#include "VellMac/Shell/LaunchRouting.hpp"
#include "VellMac/Shell/Sections.hpp"
#include "VellMac/Shell/SettingsNavigation.hpp"
#include "VellMac/Shell/UpdateRelaunchGate.hpp"
#include "VellMac/Shell/WindowOpener.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

TEST(LaunchRoutingTest, onlyTheExactOptionAloneTakesTheCheckRoad) {
    struct Case {
        std::vector<std::string> arguments;
        LaunchRoad road;
    };
    const std::vector<Case> cases = {
        {{"vell-one", "--check-packaged-resources"}, LaunchRoad::checkPackagedResources},
        {{"vell-one"}, LaunchRoad::application},
        {{"vell-one", "--check-packaged-resources", "x"}, LaunchRoad::application},
        {{"vell-one", "--CHECK-PACKAGED-RESOURCES"}, LaunchRoad::application},
        {{"vell-one", "-check-packaged-resources"}, LaunchRoad::application},
        {{"vell-one", "--check-packaged-resources2"}, LaunchRoad::application},
        {{"vell-one", "vell://main"}, LaunchRoad::application},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launchRoad(c.arguments), c.road) << c.arguments.back();
    }
}

TEST(LaunchRoutingTest, runsTheRoadsInOrder) {
    struct Case {
        std::vector<std::string> arguments;
        bool installerTakesOver;
        std::vector<std::string> expected;
        int status;
    };
    const std::vector<Case> cases = {
        {{"p", "--check-packaged-resources"}, true, {"check"}, 1},
        {{"p"}, true, {"install"}, 0},
        {{"p"}, false, {"install", "app"}, 7},
        {{"p", "--check-packaged-resources", "more"}, false, {"install", "app"}, 7},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        LaunchRoads roads{
            .checkPackagedResources =
                [&] {
                    log.push_back("check");
                    return 1;
                },
            .installIfNeeded =
                [&] {
                    log.push_back("install");
                    return c.installerTakesOver;
                },
            .runApplication =
                [&] {
                    log.push_back("app");
                    return 7;
                },
        };
        EXPECT_EQ(runLaunch(c.arguments, roads), c.status);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(LaunchRoutingTest, linksNameOnlyTheFourWindows) {
    struct Case {
        std::string url;
        std::optional<std::string> event;
    };
    const std::vector<Case> cases = {
        {"vell://main", "main"},
        {"vell://onboarding", "onboarding"},
        {"vell://diagnostics", "diagnostics"},
        {"VELL://support/", "support"},
        {"vell://settings", std::nullopt},
        {"vell://Main", std::nullopt},
        {"vell:main", std::nullopt},
        {"https://main", std::nullopt},
        {"vell://main/../x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sceneEvent(c.url), c.event) << c.url;
    }
    EXPECT_EQ(sceneURL("support"), "vell://support");
}

TEST(LaunchRoutingTest, aLaterLaunchHandsOverItsLinksOrAReopen) {
    EXPECT_EQ(instanceRequest({"p"}).sceneEvents, std::vector<std::string>{});
    EXPECT_EQ(instanceRequest({"p", "--login-item", "vell://support", "vell://x", "vell://main"})
                  .sceneEvents,
              (std::vector<std::string>{"support", "main"}));

    const InstanceRequest request{{"support", "main"}};
    const std::string line = encodeInstanceRequest(request);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(decodeInstanceRequest(line), request);
    EXPECT_EQ(decodeInstanceRequest(R"({"scenes":["main","rm -rf",3]})"),
              (InstanceRequest{{"main"}}));
    for (const std::string bad : {"", "[]", "{}", R"({"scenes":"main"})", "not json"}) {
        EXPECT_EQ(decodeInstanceRequest(bad), std::nullopt) << bad;
    }
}

TEST(SectionsTest, titlesAreTheIdentifiersAndMatchExactly) {
    EXPECT_EQ(rawValue(AppSection::commands), "Launcher");
    EXPECT_EQ(appSectionFromRawValue("Launcher"), AppSection::commands);
    for (const std::string word : {"launcher", "commands", "Snippets ", ""}) {
        EXPECT_EQ(appSectionFromRawValue(word), std::nullopt) << word;
    }
    for (const AppSection section : AppSections::all) {
        EXPECT_EQ(appSectionFromRawValue(rawValue(section)), section);
    }
    EXPECT_EQ(orbProduct(AppSection::notetaker), design::VellProduct::notetaker);
    EXPECT_EQ(orbProduct(AppSection::dictionary), std::nullopt);
}

TEST(SettingsNavigationTest, readsTheStoredPaneWithTheNamesOfEarlierReleases) {
    struct Case {
        std::optional<std::string> stored;
        SettingsSection opened;
    };
    const std::vector<Case> cases = {
        {std::nullopt, SettingsSection::general},       {"Calendar", SettingsSection::connections},
        {"Agent Access", SettingsSection::connections}, {"Privacy", SettingsSection::permissions},
        {"Updates", SettingsSection::general},          {"Storage", SettingsSection::storage},
        {"general", SettingsSection::general},          {"Permissions ", SettingsSection::general},
    };
    for (const auto& c : cases) {
        InMemorySettingsStore store;
        if (c.stored) {
            store.set(SettingsKeys::settingsLastPane, *c.stored);
        }
        SettingsNavigation navigation(store);
        EXPECT_EQ(navigation.selection(), c.opened) << c.stored.value_or("(none)");
        // Construction writes nothing.
        EXPECT_EQ(settingsText(store, SettingsKeys::settingsLastPane), c.stored);
    }
}

TEST(SettingsNavigationTest, everySelectionIsStoredAndPublished) {
    InMemorySettingsStore store;
    store.set(SettingsKeys::settingsLastPane, std::string("Calendar"));
    SettingsNavigation navigation(store);
    std::vector<SettingsSection> seen;
    auto subscription = navigation.subscribe([&](const SettingsSection& s) { seen.push_back(s); });

    struct Case {
        SettingsDestination destination;
        SettingsSection selected;
    };
    const std::vector<Case> cases = {
        {SettingsDestination::current, SettingsSection::connections},
        {SettingsDestination::writingModels, SettingsSection::models},
        {SettingsDestination::current, SettingsSection::models},
        {SettingsDestination::permissions, SettingsSection::permissions},
        {SettingsDestination::updates, SettingsSection::general},
    };
    for (const auto& c : cases) {
        store.remove(SettingsKeys::settingsLastPane);
        navigation.open(c.destination);
        EXPECT_EQ(navigation.selection(), c.selected);
        EXPECT_EQ(settingsText(store, SettingsKeys::settingsLastPane),
                  std::string(rawValue(c.selected)));
    }
    EXPECT_EQ(seen.size(), cases.size());
}

// The desktop's windows as the opener sees them.
class FakeWindows final : public WindowSystem {
public:
    bool bringForward(std::string_view identifier) override {
        log.push_back("forward " + std::string(identifier) + (hasMain ? "" : " (none)"));
        return hasMain;
    }
    void openURL(const std::string& url, std::function<void()> completion) override {
        log.push_back("open " + url);
        if (openCreatesMain) {
            pendingMain = true;
        }
        if (completion) {
            completion();
        }
    }
    void afterPendingEvents(std::function<void()> job) override { later.push_back(job); }
    void runLater() {
        hasMain = hasMain || pendingMain;
        for (auto& job : std::exchange(later, {})) {
            job();
        }
    }

    bool hasMain = false;
    bool openCreatesMain = true;
    bool pendingMain = false;
    std::vector<std::string> log;
    std::vector<std::function<void()>> later;
};

TEST(WindowOpenerTest, bringsTheMainWindowForwardOrOpensItsLink) {
    struct Case {
        bool hasMain;
        bool openCreatesMain;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {true, true, {"forward VellMainWindow"}},
        {false,
         true,
         {"forward VellMainWindow (none)", "open vell://main", "forward VellMainWindow"}},
        {false,
         false,
         {"forward VellMainWindow (none)", "open vell://main", "forward VellMainWindow (none)"}},
    };
    for (const auto& c : cases) {
        FakeWindows windows;
        windows.hasMain = c.hasMain;
        windows.openCreatesMain = c.openCreatesMain;
        WindowOpener opener(windows);
        opener.openMainWindow();
        windows.runLater();
        EXPECT_EQ(windows.log, c.expected);
    }
}

TEST(WindowOpenerTest, aFollowUpAfterTheOpenerIsGoneDoesNothing) {
    FakeWindows windows;
    {
        WindowOpener opener(windows);
        opener.openMainWindow();
        opener.openScene("support");
    }
    windows.runLater();
    EXPECT_EQ(windows.log, (std::vector<std::string>{"forward VellMainWindow (none)",
                                                     "open vell://main", "open vell://support"}));
}

TEST(UpdateRelaunchGateTest, holdsTheRelaunchUntilTheWorkIsIdle) {
    UpdateRelaunchGate gate;
    std::vector<std::string> log;
    auto continuation = [&](std::string name) {
        return [&log, name](bool relaunch) {
            log.push_back(name + (relaunch ? " relaunch" : " abandoned"));
        };
    };
    EXPECT_FALSE(gate.postponeRelaunch(continuation("idle")));
    gate.setBusy(true);
    EXPECT_TRUE(gate.postponeRelaunch(continuation("first")));
    // A second request replaces the first, which is resumed as abandoned rather than leaked.
    EXPECT_TRUE(gate.postponeRelaunch(continuation("second")));
    gate.setBusy(true);
    gate.setBusy(false);
    gate.setBusy(false);
    EXPECT_EQ(log, (std::vector<std::string>{"first abandoned", "second relaunch"}));
    EXPECT_FALSE(gate.hasPendingContinuation());
}

struct TerminationFixture {
    TaskHandle<void> spawnStuck() {
        return spawn(main, [stuck = stuck]() -> Task<void> { co_await stuck.value(); });
    }
    void drain() {
        for (int round = 0; round < 10; ++round) {
            main.runUntilIdle();
        }
    }

    ManualExecutor main;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100);
    OneShot<void> stuck;
    std::vector<std::string> log;
};

TEST(AppTerminationTest, quitsAtOnceWithoutAnAppModel) {
    TerminationFixture f;
    AppTermination termination(f.main, f.clock);
    EXPECT_EQ(termination.shouldTerminate(false, {}), AppTermination::Reply::terminateNow);
    EXPECT_FALSE(termination.isUnderWay());
}

TEST(AppTerminationTest, runsTheStepsInOrderOnceAndWaitsForTheRecordingStart) {
    TerminationFixture f;
    AppTermination termination(f.main, f.clock, 3);
    OneShot<void> recordingStarted;
    auto recordingStart =
        spawn(f.main, [recordingStarted]() -> Task<void> { co_await recordingStarted.value(); });
    auto note = [&](std::string step) { return [&f, step] { f.log.push_back(step); }; };
    TerminationSteps steps{
        .stopHotkeys = note("hotkeys"),
        .markTerminating = note("terminating"),
        .recordingStartupTask = [&]() -> std::optional<TaskHandle<void>> {
            f.log.push_back("remember");
            return recordingStart;
        },
        .shutdownCommands = [&]() -> Task<void> {
            f.log.push_back("commands");
            co_return;
        },
        .cancelDictation = note("cancel dictation"),
        .cancelMeetingCapture = note("cancel meeting"),
        .noteEditWrite = [] { return std::optional<TaskHandle<void>>(); },
        .shutdownServices = [&]() -> Task<void> {
            f.log.push_back("services");
            co_return;
        },
        .reply = note("reply"),
    };
    EXPECT_EQ(termination.shouldTerminate(true, steps), AppTermination::Reply::terminateLater);
    EXPECT_EQ(termination.shouldTerminate(true, steps), AppTermination::Reply::terminateLater);
    f.drain();
    EXPECT_EQ(f.log, (std::vector<std::string>{"hotkeys", "terminating", "remember", "commands",
                                               "cancel dictation", "cancel meeting"}));
    recordingStarted.resolve();
    f.drain();
    EXPECT_EQ(f.log.back(), "reply");
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "reply"), 1);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "hotkeys"), 1);
}

TEST(AppTerminationTest, aStuckTaskHoldsTheQuitOnlyForTheWaitLimit) {
    for (const char* stuckStep : {"commands", "recording", "note", "services"}) {
        TerminationFixture f;
        AppTermination termination(f.main, f.clock, 3);
        const auto stuck = f.spawnStuck();
        const std::string which = stuckStep;
        TerminationSteps steps;
        if (which == "commands") {
            steps.shutdownCommands = [&f]() -> Task<void> { co_await f.stuck.value(); };
        } else if (which == "recording") {
            steps.recordingStartupTask = [stuck] { return std::optional(stuck); };
        } else if (which == "note") {
            steps.noteEditWrite = [stuck] { return std::optional(stuck); };
        } else {
            steps.shutdownServices = [&f]() -> Task<void> { co_await f.stuck.value(); };
        }
        bool replied = false;
        steps.reply = [&replied] { replied = true; };
        termination.shouldTerminate(true, steps);
        f.drain();
        f.clock->advance(2.9);
        f.drain();
        EXPECT_FALSE(replied) << which;
        f.clock->advance(0.2);
        f.drain();
        EXPECT_TRUE(replied) << which;
        f.stuck.resolve();
        f.drain();
    }
}

} // namespace
} // namespace vell
