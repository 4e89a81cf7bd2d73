#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellMac/Panel/HUDPanelController.hpp"
#include "VellMac/Panel/tests/FakeHUDPanelWindow.hpp"
#include "VellPlatform/testing/GlobalHotkeys/FakeGlobalHotkeys.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace vell {
namespace {

using testing::FakeHUDPanelWindow;
using Phase = DictationPhase;

class FakeLauncher final : public LauncherControl {
public:
    CommandFeatureState current = CommandFeatureState::idle;
    std::string text;
    std::vector<std::string> calls;
    Published<CommandFeatureState> states{CommandFeatureState::idle};

    void set(CommandFeatureState state) {
        current = state;
        states.set(state);
    }
    CommandFeatureState state() const override { return current; }
    Subscription observeState(std::function<void(CommandFeatureState)> observer) override {
        return states.subscribe([observer](const CommandFeatureState& s) { observer(s); });
    }
    void confirm() override { calls.push_back("confirm"); }
    void cancel() override { calls.push_back("cancel"); }
    void activateSelected() override { calls.push_back("open"); }
    void moveSelection(int offset) override { calls.push_back("move" + std::to_string(offset)); }
    void returnToResults() override { calls.push_back("back"); }
    void openSearch() override {
        calls.push_back("openSearch");
        current = CommandFeatureState::search;
    }
    const std::string& query() const override { return text; }
    void setQuery(std::string query) override { text = std::move(query); }
};

struct PanelFixture : ::testing::Test {
    ChangeAnnouncement owner;
    PublishedProperty<DictationPhase> phase{owner, Phase::idle()};
    PublishedProperty<FunctionDictationGesture::Mode> mode{owner,
                                                           FunctionDictationGesture::Mode::idle};
    PublishedProperty<bool> noteOwnsUI{owner, false};
    PublishedProperty<std::optional<DictationStatusNotice>> notice{owner, std::nullopt};
    PublishedProperty<MeetingCapturePhase> meetingPhase{owner, MeetingCapturePhase::idle()};
    PublishedProperty<std::optional<ArtifactID>> pillNote{owner, std::nullopt};
    PublishedProperty<bool> showHUD{owner, true};
    FakeLauncher launcher;
    ManualExecutor main;
    std::deque<std::pair<double, std::function<void()>>> animations;
    bool reduceMotion = false;
    std::optional<std::pair<double, double>> pointer;
    std::vector<HUDScreen> screens{{{0, 0, 1280, 800}, {0, 0, 1280, 760}, true}};
    platform::testing::FakeGlobalHotkeys hotkeys;
    std::vector<std::string> actions;
    std::vector<std::string> events;
    FakeHUDPanelWindow::Log log;
    std::vector<FakeHUDPanelWindow*> panels;
    std::shared_ptr<HUDPanelController> controller;

    void make(bool withLauncher = false) {
        HUDPanelModel model{phase, mode, noteOwnsUI, notice, meetingPhase, pillNote, showHUD,
                            {},    {},   {},         {}};
        model.commands = withLauncher ? &launcher : nullptr;
        model.cancelDictation = [this] { actions.push_back("cancelDictation"); };
        model.dismissDictationStatusNotice = [this] { actions.push_back("dismissNotice"); };
        model.toggleCommandCapture = [this] { actions.push_back("toggleCommandCapture"); };
        controller = HUDPanelController::make(
            std::move(model),
            HUDPanelEnvironment{
                .main = main,
                .afterAnimation =
                    [this](double s, std::function<void()> f) { animations.emplace_back(s, f); },
                .reduceMotion = [this] { return reduceMotion; },
                .pointer = [this] { return pointer; },
                .screens = [this] { return screens; },
                .installEscapeMonitor = makeEscapeMonitor(hotkeys),
                .recordEvent = [this](std::string_view kind,
                                      std::string_view) { events.emplace_back(kind); },
            },
            [this](HUDPresentation&) {
                auto panel = std::make_unique<FakeHUDPanelWindow>(log);
                panels.push_back(panel.get());
                return panel;
            });
        // The first decisions (each published value delivers its current one) hide.
        main.runUntilIdle();
        finishAnimations();
        log.calls.clear();
    }
    FakeHUDPanelWindow& panel() { return static_cast<FakeHUDPanelWindow&>(controller->panel()); }
    HUDPresentation& presentation() { return controller->presentation(); }
    void finishAnimations() {
        while (!animations.empty()) {
            auto job = std::move(animations.front().second);
            animations.pop_front();
            job();
        }
        main.runUntilIdle();
    }
};

TEST_F(PanelFixture, StartsHiddenWithTheInitialState) {
    make();
    EXPECT_EQ(log.made, 1);
    EXPECT_FALSE(controller->isHUDRequestedVisible());
    EXPECT_FALSE(presentation().isVisible.get());
    EXPECT_FALSE(controller->hasEscapeMonitor());
    EXPECT_EQ(controller->meetingPhase(), MeetingCapturePhase::idle());
    EXPECT_EQ(controller->commandState(), CommandFeatureState::idle);
    EXPECT_TRUE(panel().ignoresMouse);
    EXPECT_EQ(panel().title, "Vell One dictation");
    EXPECT_FALSE(panel().orderedIn);
}

TEST_F(PanelFixture, VisibilityDecisionFollowsTheFirstRowThatHolds) {
    struct Case {
        const char* name;
        Phase phase;
        bool showHUD;
        bool noteOwnsUI;
        std::optional<DictationStatusNotice> notice;
        MeetingCapturePhase meeting;
        bool pill;
        CommandFeatureState launcher;
        bool requested;
    };
    const auto idle = MeetingCapturePhase::idle();
    const auto recordingMeeting = MeetingCapturePhase::recording(Date());
    const auto launcherIdle = CommandFeatureState::idle;
    const Case cases[] = {
        {"recording", Phase::recording(), true, false, {}, idle, false, launcherIdle, true},
        {"processing",
         Phase::processing("Transcribing"),
         true,
         false,
         {},
         idle,
         false,
         launcherIdle,
         true},
        {"failed", Phase::failed("No audio"), true, false, {}, idle, false, launcherIdle, true},
        {"copied",
         Phase::succeeded("Copied to clipboard"),
         true,
         false,
         {},
         idle,
         false,
         launcherIdle,
         true},
        {"other success",
         Phase::succeeded("Inserted"),
         true,
         false,
         {},
         idle,
         false,
         launcherIdle,
         false},
        {"arming", Phase::arming(), true, false, {}, idle, false, launcherIdle, false},
        {"idle", Phase::idle(), true, false, {}, idle, false, launcherIdle, false},
        {"showHUD off hides dictation",
         Phase::recording(),
         false,
         false,
         {},
         idle,
         false,
         launcherIdle,
         false},
        {"showHUD off keeps notice? no", Phase::idle(), false, false,
         DictationStatusNotice::historyNotSaved, idle, false, launcherIdle, false},
        {"notice", Phase::idle(), true, false, DictationStatusNotice::styleUnavailable, idle, false,
         launcherIdle, true},
        {"note owns UI", Phase::recording(), true, true, {}, idle, false, launcherIdle, false},
        {"note owns UI, notice", Phase::recording(), true, true,
         DictationStatusNotice::deliveryUnconfirmed, idle, false, launcherIdle, true},
        {"meeting without pill",
         Phase::idle(),
         true,
         false,
         {},
         recordingMeeting,
         false,
         launcherIdle,
         false},
        {"meeting with pill, showHUD off",
         Phase::idle(),
         false,
         false,
         {},
         recordingMeeting,
         true,
         launcherIdle,
         true},
        {"launcher, showHUD off",
         Phase::idle(),
         false,
         false,
         {},
         idle,
         false,
         CommandFeatureState::search,
         true},
    };
    make(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phase = c.phase;
        showHUD = c.showHUD;
        noteOwnsUI = c.noteOwnsUI;
        notice = c.notice;
        meetingPhase = c.meeting;
        pillNote = c.pill ? std::optional<ArtifactID>(ArtifactID{UUID::random()}) : std::nullopt;
        launcher.set(c.launcher);
        main.runUntilIdle();
        finishAnimations();
        EXPECT_EQ(controller->isHUDRequestedVisible(), c.requested);
        EXPECT_EQ(presentation().isVisible.get(), c.requested);
        EXPECT_EQ(panel().orderedIn, c.requested);
    }
}

TEST_F(PanelFixture, ShowFillsThePresentationThenRevealsOneTurnLater) {
    make();
    phase = Phase::recording();
    mode = FunctionDictationGesture::Mode::locked;
    ASSERT_TRUE(main.runOne()); // the activation mode
    ASSERT_TRUE(main.runOne()); // the phase: the decision
    EXPECT_TRUE(controller->isHUDRequestedVisible());
    EXPECT_TRUE(panel().orderedIn);
    EXPECT_EQ(presentation().phase.get(), Phase::recording());
    EXPECT_EQ(presentation().sizingRevision.get(), controller->visibilityRevision().value);
    EXPECT_FALSE(presentation().isVisible.get());
    main.runUntilIdle();
    EXPECT_TRUE(presentation().isVisible.get());
    EXPECT_TRUE(presentation().isLocked.get());
    // Idle leaves the look as it was; push to talk unlocks it.
    mode = FunctionDictationGesture::Mode::idle;
    main.runUntilIdle();
    EXPECT_TRUE(presentation().isLocked.get());
    mode = FunctionDictationGesture::Mode::pushToTalk;
    main.runUntilIdle();
    EXPECT_FALSE(presentation().isLocked.get());
}

TEST_F(PanelFixture, HidingKeepsTheContentAndOrdersOutOnlyAfterTheAnimation) {
    make();
    phase = Phase::failed("Microphone unavailable");
    main.runUntilIdle();
    phase = Phase::idle();
    main.runUntilIdle();
    EXPECT_FALSE(presentation().isVisible.get());
    EXPECT_EQ(presentation().phase.get(), Phase::failed("Microphone unavailable"));
    EXPECT_TRUE(panel().orderedIn);
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_DOUBLE_EQ(animations.front().first, HUDPanelController::hideSeconds);
    presentation().isPointerInside = true;
    finishAnimations();
    EXPECT_FALSE(panel().orderedIn);
    EXPECT_FALSE(presentation().isPointerInside.get());
    EXPECT_TRUE(panel().ignoresMouse);
}

TEST_F(PanelFixture, AShowDuringTheHideAnimationKeepsThePanel) {
    make();
    phase = Phase::recording();
    main.runUntilIdle();
    phase = Phase::idle();
    main.runUntilIdle();
    phase = Phase::processing("Transcribing");
    main.runUntilIdle();
    finishAnimations(); // the first hide's completion finds a newer revision
    EXPECT_TRUE(panel().orderedIn);
    EXPECT_TRUE(presentation().isVisible.get());
    EXPECT_EQ(presentation().phase.get(), Phase::processing("Transcribing"));
}

TEST_F(PanelFixture, AHideBeforeTheDelayedShowCancelsIt) {
    make();
    phase = Phase::recording();
    ASSERT_TRUE(main.runOne());
    phase = Phase::idle();
    main.runUntilIdle();
    EXPECT_FALSE(presentation().isVisible.get());
    finishAnimations();
    EXPECT_FALSE(panel().orderedIn);
}

TEST_F(PanelFixture, ReduceMotionHidesWithoutAnAnimationAndStillOrdersOut) {
    make();
    reduceMotion = true;
    phase = Phase::recording();
    main.runUntilIdle();
    phase = Phase::idle();
    main.runUntilIdle();
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_DOUBLE_EQ(animations.front().first, 0);
    finishAnimations();
    EXPECT_FALSE(panel().orderedIn);
}

TEST_F(PanelFixture, PlacesThePanelOnThePointersScreenOnlyWhenItComesUp) {
    screens.push_back({{1280, 0, 1920, 1080}, {1280, 30, 1920, 1050}, false});
    pointer = {{1500, 500}};
    make();
    phase = Phase::recording();
    main.runUntilIdle();
    EXPECT_EQ(panel().currentFrame, (HUDRect{1280 + 960 - 100, 30 + 1050 - 8 - 60, 200, 60}));
    pointer = {{10, 10}};
    phase = Phase::processing("Transcribing");
    main.runUntilIdle();
    EXPECT_EQ(panel().currentFrame.x, 1280 + 960 - 100);
    // Off every screen: the primary one.
    phase = Phase::idle();
    main.runUntilIdle();
    finishAnimations();
    pointer = {{-500, -500}};
    phase = Phase::recording();
    main.runUntilIdle();
    EXPECT_EQ(panel().currentFrame, (HUDRect{640 - 100, 760 - 8 - 60, 200, 60}));
    // No screen at all: it stays where it is.
    screens.clear();
    phase = Phase::idle();
    main.runUntilIdle();
    finishAnimations();
    phase = Phase::recording();
    main.runUntilIdle();
    EXPECT_EQ(panel().currentFrame, (HUDRect{640 - 100, 760 - 8 - 60, 200, 60}));
}

TEST_F(PanelFixture, EscapeDismissesANoticeOrCancelsAFailureAndOtherwiseIsNotWatched) {
    make();
    phase = Phase::recording();
    main.runUntilIdle();
    EXPECT_FALSE(controller->hasEscapeMonitor());
    EXPECT_TRUE(hotkeys.watched.empty());

    notice = DictationStatusNotice::deliveryUnconfirmed;
    main.runUntilIdle();
    ASSERT_TRUE(controller->hasEscapeMonitor());
    ASSERT_EQ(hotkeys.watched.size(), 1u);
    const auto escapeID = hotkeys.watched.begin()->first;
    EXPECT_EQ(hotkeys.watched.begin()->second, 0xFF1Bu);
    hotkeys.send({escapeID, true, false});
    main.runUntilIdle();
    EXPECT_EQ(actions, (std::vector<std::string>{"dismissNotice"}));

    notice = std::nullopt;
    phase = Phase::failed("No audio");
    main.runUntilIdle();
    hotkeys.send({escapeID, true, false});
    hotkeys.send({escapeID, false, false}); // releases do nothing
    main.runUntilIdle();
    EXPECT_EQ(actions, (std::vector<std::string>{"dismissNotice", "cancelDictation"}));

    phase = Phase::idle();
    main.runUntilIdle();
    EXPECT_FALSE(controller->hasEscapeMonitor());
    EXPECT_TRUE(hotkeys.watched.empty());
}

TEST_F(PanelFixture, ThePanelIsRebuiltWhenItFallsOffTheDesktopInView) {
    make(true);
    phase = Phase::recording();
    main.runUntilIdle();
    const HUDRect frame = panel().currentFrame;
    panel().onActiveDesktop = false;
    launcher.set(CommandFeatureState::search);
    main.runUntilIdle();
    EXPECT_EQ(log.made, 2);
    EXPECT_EQ(panel().currentFrame, frame);
    EXPECT_TRUE(panel().accepts);
    EXPECT_TRUE(panel().key);
    // The replaced panel went off screen before it went (it is gone now: not read here).
    EXPECT_EQ(log.destroyedWhileShown, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"hud_space_membership_repaired"}));
    // A desktop switch re-takes key status for a launcher state that wants it.
    panel().key = false;
    controller->activeDesktopChanged();
    main.runUntilIdle();
    EXPECT_TRUE(panel().key);
}

TEST_F(PanelFixture, LauncherModeSwitchesKeyAcceptanceTitleAndKeyStatus) {
    make(true);
    struct Step {
        CommandFeatureState state;
        bool accepts;
        bool key;
        const char* title;
    };
    const Step steps[] = {
        {CommandFeatureState::search, true, true, "Launcher"},
        {CommandFeatureState::running, true, true, "Launcher"}, // keeps key status
        {CommandFeatureState::result, true, true, "Launcher"},
        {CommandFeatureState::idle, false, false, "Vell One dictation"},
    };
    for (const auto& step : steps) {
        launcher.set(step.state);
        main.runUntilIdle();
        EXPECT_EQ(panel().accepts, step.accepts);
        EXPECT_EQ(panel().key, step.key);
        EXPECT_EQ(panel().title, step.title);
    }
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "key"), 2);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "resign"), 1);
    // The pill stays drawn while it fades; idle only once the animation completed.
    EXPECT_EQ(presentation().commandState.get(), CommandFeatureState::result);
    finishAnimations();
    EXPECT_EQ(presentation().commandState.get(), CommandFeatureState::idle);
}

TEST_F(PanelFixture, LauncherKeysRouteByState) {
    make(true);
    struct Case {
        CommandFeatureState state;
        bool recording;
        std::vector<std::string> launcherCalls;
        std::vector<std::string> modelCalls;
        bool moveHandled, backHandled, typeHandled;
    };
    using S = CommandFeatureState;
    const Case cases[] = {
        {S::review, false, {"confirm", "cancel", "back"}, {}, false, true, false},
        {S::result, false, {"cancel", "cancel", "back"}, {}, false, true, false},
        {S::search, false, {"open", "cancel", "move1"}, {}, true, false, true},
        {S::listening,
         true,
         {"openSearch"},
         {"toggleCommandCapture", "cancelDictation", "cancelDictation"},
         false,
         false,
         true},
        {S::listening,
         false,
         {"openSearch"},
         {"cancelDictation", "cancelDictation"},
         false,
         false,
         true},
        {S::running, false, {"cancel"}, {}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        launcher.current = c.state;
        launcher.calls.clear();
        launcher.text = "ab";
        actions.clear();
        phase = c.recording ? Phase::recording() : Phase::idle();
        main.runUntilIdle();
        launcher.current = c.state;
        auto& keys = panel().keys;
        keys.confirm();
        keys.cancel();
        EXPECT_EQ(keys.moveSelection(1), c.moveHandled);
        EXPECT_EQ(keys.goBack(), c.backHandled);
        launcher.current = c.state;
        EXPECT_EQ(keys.typeQuery("c"), c.typeHandled);
        EXPECT_EQ(launcher.calls, c.launcherCalls);
        EXPECT_EQ(actions, c.modelCalls);
        if (c.state == S::search) {
            EXPECT_EQ(launcher.text, "abc");
        }
        if (c.state == S::listening) {
            EXPECT_EQ(launcher.text, "c");
        }
    }
}

TEST_F(PanelFixture, WithoutALauncherEveryKeyIsInert) {
    make(false);
    auto& keys = panel().keys;
    keys.confirm();
    keys.cancel();
    EXPECT_FALSE(keys.moveSelection(1));
    EXPECT_FALSE(keys.goBack());
    EXPECT_FALSE(keys.typeQuery("x"));
    EXPECT_TRUE(actions.empty());
    EXPECT_FALSE(panel().accepts);
}

TEST_F(PanelFixture, SizesAndPointerReachThePanelOnlyWhileVisible) {
    make();
    panel().sizeChanged({300, 60}, false);
    EXPECT_TRUE(panel().fitted.empty());
    phase = Phase::recording();
    main.runUntilIdle();
    panel().sizeChanged({300, 60}, false);
    EXPECT_EQ(panel().fitted, (std::vector<HUDSize>{{300, 60}}));
    panel().pointerInsideChanged(true);
    EXPECT_TRUE(presentation().isPointerInside.get());
}

} // namespace
} // namespace vell
