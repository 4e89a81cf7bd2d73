#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellMac/Hotkeys/HotkeyKeyMap.hpp"
#include "VellMac/Hotkeys/HotkeyManager.hpp"
#include "VellMac/Hotkeys/HotkeyRegistry.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellPlatform/testing/GlobalHotkeys/FakeGlobalHotkeys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using platform::HotkeyCombination;
using platform::HotkeyEvent;
namespace M = platform::HotkeyModifier;

constexpr std::uint32_t space = 49;
constexpr std::uint32_t keyM = 46;
constexpr std::uint32_t keyR = 15;

DictationShortcutBinding key(std::uint32_t code, ActivationModifiers modifiers,
                             std::string label = "K") {
    return DictationShortcutBinding::keyboard({code, modifiers, std::move(label)});
}

TEST(HotkeyKeyMapTest, StoredKeysAndModifiersBecomeTheDesktopsKeys) {
    struct Case {
        std::uint32_t code;
        ActivationModifiers modifiers;
        std::optional<HotkeyCombination> expected;
    };
    const Case cases[] = {
        {space,
         {ActivationModifiers::control, ActivationModifiers::option},
         {{' ', M::control | M::alt}}},
        {keyM,
         {ActivationModifiers::command, ActivationModifiers::shift},
         {{'m', M::super | M::shift}}},
        {keyM, ActivationModifiers::function, {{'m', M::super | M::alt}}},
        {36, {}, {{0xFF0D, 0}}},  // Return
        {76, {}, {{0xFF8D, 0}}},  // keypad Enter
        {53, {}, {{0xFF1B, 0}}},  // Escape
        {122, {}, {{0xFFBE, 0}}}, // F1
        {126, {}, {{0xFF52, 0}}}, // up arrow
        {0, {}, {{'a', 0}}},
        {52, {}, std::nullopt}, // no such key
        {1000, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(HotkeyKeyMap::combination({c.code, c.modifiers, "K"}), c.expected);
    }
}

struct RegistryFixture : ::testing::Test {
    platform::testing::FakeGlobalHotkeys hotkeys;
    std::vector<std::string> calls;
    HotkeyRegistry registry{hotkeys, HotkeyRegistry::Callbacks{
                                         [this] { calls.push_back("pttDown"); },
                                         [this] { calls.push_back("pttUp"); },
                                         [this] { calls.push_back("toggle"); },
                                         [this] { calls.push_back("meeting"); },
                                         [this] { calls.push_back("commands"); },
                                     }};
};

TEST_F(RegistryFixture, ConfiguresKeyboardBindingsAndReportsReservedOnes) {
    struct Case {
        const char* name;
        DictationShortcutBinding ptt, recording, meeting, commands;
        std::set<std::pair<std::uint32_t, std::uint32_t>> reserved;
        HotkeyConfiguration expected;
        std::size_t grabs;
    };
    const auto ctrlOptSpace =
        key(space, {ActivationModifiers::control, ActivationModifiers::option});
    const auto fnM = key(keyM, ActivationModifiers::function);
    const auto optR = key(keyR, ActivationModifiers::option);
    const Case cases[] = {
        {"all keyboard, all free",
         ctrlOptSpace,
         optR,
         fnM,
         key(space, ActivationModifiers::function),
         {},
         {true, true, true, true, true, true, true, true},
         4},
        {"Fn and disabled are not required",
         DictationShortcutBinding::function(),
         DictationShortcutBinding::disabled(),
         fnM,
         DictationShortcutBinding::disabled(),
         {},
         {false, false, false, false, true, true, false, false},
         1},
        {"a reserved combination fails alone",
         ctrlOptSpace,
         optR,
         fnM,
         DictationShortcutBinding::disabled(),
         {{'m', M::super | M::alt}},
         {true, true, true, true, true, false, false, false},
         2},
        {"a key this desktop lacks fails",
         key(52, {}),
         DictationShortcutBinding::disabled(),
         DictationShortcutBinding::disabled(),
         DictationShortcutBinding::disabled(),
         {},
         {true, false, false, false, false, false, false, false},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hotkeys.reserved = c.reserved;
        const auto configuration = registry.configure(c.ptt, c.recording, c.meeting, c.commands);
        EXPECT_EQ(configuration, c.expected);
        EXPECT_EQ(registry.configuration(), c.expected);
        EXPECT_EQ(hotkeys.grabs.size(), c.grabs);
    }
    registry.stop();
    EXPECT_TRUE(hotkeys.grabs.empty());
    EXPECT_EQ(registry.configuration(), HotkeyConfiguration{});
}

TEST_F(RegistryFixture, PushToTalkCtrlOptionSpaceGrabsSpaceUnderIdentifierOne) {
    registry.configure(key(space, {ActivationModifiers::control, ActivationModifiers::option}), {},
                       {}, {});
    ASSERT_EQ(hotkeys.grabs.count(1), 1u);
    EXPECT_EQ(hotkeys.grabs[1], (HotkeyCombination{' ', M::control | M::alt}));
}

TEST_F(RegistryFixture, DispatchesPressesReleasesAndHoldsTheCommandsKeyOnce) {
    registry.configure(
        key(space, ActivationModifiers::control), key(keyR, ActivationModifiers::option),
        key(keyM, ActivationModifiers::option), key(space, ActivationModifiers::option));
    const HotkeyEvent events[] = {
        {1, true, false}, {1, true, true},   {1, false, false}, // push to talk held
        {2, true, false}, {2, true, true},   {2, false, false}, // toggle: repeat dropped
        {3, true, false}, {3, false, false},                    // meeting
        {4, true, false}, {4, true, false},  {4, false, false}, {4, true, false}, // commands
        {9, true, false}, // not the registry's
    };
    for (const auto& event : events) {
        registry.handle(event);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"pttDown", "pttUp", "toggle", "meeting", "commands",
                                               "commands"}));
}

TEST_F(RegistryFixture, StoppingWhileHeldReportsNoReleaseAndReconfiguringGrabsAgain) {
    const auto ptt = key(space, ActivationModifiers::control);
    registry.configure(ptt, {}, {}, {});
    registry.handle({1, true, false});
    registry.stop();
    registry.handle({1, false, false});
    EXPECT_EQ(calls, (std::vector<std::string>{"pttDown"}));
    registry.configure(ptt, {}, {}, {});
    registry.configure(ptt, {}, {}, {});
    EXPECT_EQ(hotkeys.grabCalls, 3);
    EXPECT_EQ(hotkeys.grabs.size(), 1u);
}

// ---- The manager ------------------------------------------------------------------------------

struct ManagerFixture : ::testing::Test {
    InMemorySettingsStore store;
    AppSettings settings{store};
    platform::testing::FakeGlobalHotkeys hotkeys;
    ManualExecutor main;
    std::vector<std::string> calls;
    std::vector<HotkeyListenerStatus> statuses;
    std::vector<std::string> descriptions;
    std::shared_ptr<HotkeyManager> manager;
    bool recording = false;

    void SetUp() override {
        settings.pushToTalkShortcut = DictationShortcutBinding::function();
        settings.recordingShortcut = DictationShortcutBinding::function();
        settings.meetingShortcut = key(keyM, ActivationModifiers::function, "M");
        settings.commandShortcut = key(space, ActivationModifiers::function, "Space");
        manager = HotkeyManager::make(
            {settings, hotkeys, main, nullptr, nullptr},
            HotkeyManager::Callbacks{
                .onPress = [this] { calls.push_back("press"); },
                .onRelease = [this] { calls.push_back("release"); },
                .onPushToTalkPress = [this] { calls.push_back("pttDown"); },
                .onPushToTalkRelease = [this] { calls.push_back("pttUp"); },
                .onToggle = [this] { calls.push_back("toggle"); },
                .onCancel =
                    [this] {
                        calls.push_back("cancel?");
                        return recording;
                    },
                .onFinishLocked =
                    [this] {
                        calls.push_back("finish?");
                        return recording;
                    },
                .onMeetingToggle = [this] { calls.push_back("meeting"); },
                .onCommands = [this] { calls.push_back("commands"); },
                .onStatusChanged = [this](const HotkeyListenerStatus& s) { statuses.push_back(s); },
                .onEventObserved = [this](const std::string& d) { descriptions.push_back(d); },
            });
    }
    void TearDown() override { manager->stop(); }

    void send(std::uint32_t id, bool pressed) {
        ASSERT_TRUE(hotkeys.send({id, pressed, false}));
        main.runUntilIdle();
    }
    void fn(bool pressed) { send(HotkeyManager::activationKeyID, pressed); }
    HotkeyListenerStatus status() const { return statuses.back(); }
};

TEST_F(ManagerFixture, ArmsRegistryAndRightControlAsActivationKeyWithoutAnFnDevice) {
    manager->start();
    EXPECT_EQ(status(), HotkeyListenerStatus(HotkeyListenerStatus::Case::listening));
    EXPECT_EQ(hotkeys.watched.at(HotkeyManager::activationKeyID),
              HotkeyKeyMap::rightControlKeySymbol);
    EXPECT_EQ(manager->activationKeyName(), "Right Ctrl");
    EXPECT_EQ(hotkeys.grabs.size(), 2u); // meeting and commands
    fn(true);
    fn(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"Fn/Globe pressed", "Fn/Globe released"}));
}

TEST_F(ManagerFixture, UsesTheRealFnKeyWhereAKeyboardReportsIt) {
    hotkeys.functionKeyReadable = true;
    manager->start();
    EXPECT_EQ(hotkeys.watched.at(HotkeyManager::activationKeyID), platform::functionKeySymbol);
    EXPECT_EQ(manager->activationKeyName(), "Fn");
}

TEST_F(ManagerFixture, StatusFollowsTheSessionAndTheGrabs) {
    struct Case {
        const char* name;
        platform::HotkeySessionSupport support;
        bool reserveMeeting;
        bool watchSucceeds;
        HotkeyListenerStatus expected;
    };
    using S = platform::HotkeySessionSupport;
    const Case cases[] = {
        {"x11", S::available, false, true,
         HotkeyListenerStatus(HotkeyListenerStatus::Case::listening)},
        {"wayland", S::needsX11Session, false, true,
         HotkeyListenerStatus::failed(std::string(HotkeyManager::needsX11Message))},
        {"no display", S::unavailable, false, true,
         HotkeyListenerStatus::failed(std::string(HotkeyManager::noDesktopMessage))},
        {"reserved", S::available, true, true,
         HotkeyListenerStatus::failed(std::string(HotkeyManager::reservedMessage))},
        {"activation key unavailable", S::available, false, false,
         HotkeyListenerStatus::failed(std::string(HotkeyManager::functionListenerFailedMessage))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hotkeys.sessionSupport = c.support;
        hotkeys.watchSucceeds = c.watchSucceeds;
        hotkeys.reserved.clear();
        if (c.reserveMeeting) {
            hotkeys.reserved.insert({'m', M::super | M::alt});
        }
        manager->start();
        EXPECT_EQ(status(), c.expected);
        // A failure leaves no activation key listener behind; the other grabs stay.
        EXPECT_EQ(hotkeys.watched.count(HotkeyManager::activationKeyID),
                  c.expected.isReady() ? 1u : 0u);
        if (c.reserveMeeting) {
            EXPECT_EQ(hotkeys.grabs.count(4), 1u);
        }
    }
}

TEST_F(ManagerFixture, KeyboardShortcutsOnlyNeedNoActivationKey) {
    settings.pushToTalkShortcut = key(space, ActivationModifiers::control);
    settings.recordingShortcut = key(keyR, ActivationModifiers::option);
    settings.meetingShortcut = key(keyM, ActivationModifiers::option);
    settings.commandShortcut = key(space, ActivationModifiers::option);
    manager->start();
    EXPECT_TRUE(status().isReady());
    EXPECT_TRUE(hotkeys.watched.empty());
    send(1, true);
    send(1, false);
    send(2, true);
    send(3, true);
    send(4, true);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"pttDown", "pttUp", "toggle", "meeting", "commands"}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{
                                "Push-to-talk shortcut pressed", "Push-to-talk shortcut released",
                                "Recording shortcut received", "Meeting shortcut received"}));
}

TEST_F(ManagerFixture, MeetingOnTheFnKeyAloneTogglesTheMeetingAndTheReleaseDoesNothing) {
    settings.meetingShortcut = DictationShortcutBinding::function();
    manager->start();
    fn(true);
    fn(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"meeting"}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"Fn/Globe meeting shortcut received"}));
}

TEST_F(ManagerFixture, AnFnChordClaimsTheNextFnRelease) {
    manager->start();
    fn(true);
    send(3, true); // Fn+M
    EXPECT_TRUE(manager->functionChordClaimed());
    fn(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "meeting"}));
    fn(true); // a new press clears the claim
    fn(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "meeting", "press", "release"}));
}

TEST_F(ManagerFixture, RecorderSuspendsAtOnceAndOneReconfigurationFollowsABurst) {
    manager->start();
    statuses.clear();
    const int grabsBefore = hotkeys.grabCalls;
    settings.shortcutCaptureIsActive = true;
    EXPECT_EQ(status(), HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped));
    EXPECT_TRUE(hotkeys.grabs.empty());
    EXPECT_TRUE(hotkeys.watched.empty());
    // While capturing, key changes do not re-arm.
    settings.meetingShortcut = key(keyM, ActivationModifiers::option);
    main.runUntilIdle();
    EXPECT_EQ(hotkeys.grabCalls, grabsBefore);

    settings.shortcutCaptureIsActive = false;
    settings.commandShortcut = key(space, ActivationModifiers::option);
    EXPECT_EQ(statuses.size(), 1u); // nothing until the next turn
    main.runUntilIdle();
    EXPECT_EQ(hotkeys.grabCalls, grabsBefore + 2); // one reconfiguration, two keyboard bindings
    EXPECT_TRUE(status().isReady());
    EXPECT_EQ(hotkeys.grabs.at(4), (HotkeyCombination{' ', M::alt}));
}

TEST_F(ManagerFixture, StopRemovesEverythingAndLateEventsDoNothing) {
    manager->start();
    ASSERT_TRUE(hotkeys.send({HotkeyManager::activationKeyID, true, false}));
    manager->stop();
    main.runUntilIdle();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(hotkeys.grabs.empty());
    EXPECT_TRUE(hotkeys.watched.empty());
    EXPECT_EQ(status(), HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped));
    settings.meetingShortcut = key(keyM, ActivationModifiers::option);
    main.runUntilIdle();
    EXPECT_TRUE(hotkeys.grabs.empty());
}

TEST_F(ManagerFixture, AFreshPressPublishesListeningEvenAfterAFailure) {
    manager->start();
    hotkeys.reserved.insert({' ', M::super | M::alt});
    manager->refreshPermissionSensitiveMonitors();
    EXPECT_FALSE(status().isReady());
    // The activation key listener stays down after a refused grab.
    EXPECT_FALSE(hotkeys.send({HotkeyManager::activationKeyID, true, false}));
    hotkeys.reserved.clear();
    manager->refreshPermissionSensitiveMonitors();
    fn(true);
    EXPECT_TRUE(status().isReady());
}

TEST_F(ManagerFixture, EscapeAndReturnAreKeptOnlyWhenTheyEndADictation) {
    manager->start();
    ASSERT_TRUE(manager->watchesDictationControlKeys());
    EXPECT_TRUE(hotkeys.decisionGrabs.at(HotkeyManager::escapeKeyID).second); // any modifiers
    EXPECT_EQ(hotkeys.decisionGrabs.at(HotkeyManager::escapeKeyID).first.keySymbol, 0xFF1Bu);
    EXPECT_FALSE(hotkeys.decisionGrabs.at(HotkeyManager::returnKeyID).second);
    EXPECT_EQ(hotkeys.decisionGrabs.at(HotkeyManager::enterKeyID).first.keySymbol, 0xFF8Du);
    struct Case {
        std::uint32_t id;
        bool recording;
        bool repeat;
        bool used;
        const char* asked;
    };
    const Case cases[] = {
        {HotkeyManager::escapeKeyID, true, false, true, "cancel?"},
        {HotkeyManager::escapeKeyID, false, false, false, "cancel?"},
        {HotkeyManager::returnKeyID, true, false, true, "finish?"},
        {HotkeyManager::enterKeyID, false, false, false, "finish?"},
        {HotkeyManager::returnKeyID, true, true, false, nullptr}, // a repeat is handed on
    };
    std::uint64_t ticket = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        calls.clear();
        recording = c.recording;
        ASSERT_TRUE(hotkeys.send({c.id, true, c.repeat, ++ticket}));
        main.runUntilIdle();
        ASSERT_EQ(hotkeys.decisions.count(ticket), 1u);
        EXPECT_EQ(hotkeys.decisions[ticket], c.used);
        EXPECT_EQ(calls, c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    }
    // The recorder owns the keyboard: nothing is held back for a decision.
    settings.shortcutCaptureIsActive = true;
    EXPECT_TRUE(hotkeys.decisionGrabs.empty());
    settings.shortcutCaptureIsActive = false;
    main.runUntilIdle();
    EXPECT_EQ(hotkeys.decisionGrabs.size(), 3u);
    manager->stop();
    EXPECT_TRUE(hotkeys.decisionGrabs.empty());
}

} // namespace
} // namespace vell
