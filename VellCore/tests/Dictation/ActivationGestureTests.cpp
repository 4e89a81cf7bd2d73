#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Dictation/ActivationRouter.hpp"
#include "VellCore/Dictation/FunctionDictationGesture.hpp"
#include "VellCore/Dictation/FunctionModifierEventFilter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vell {
namespace {

using G = FunctionDictationGesture;
using A = G::Action;
using Mode = G::Mode;
using M = ActivationModifiers;
using I = ActivationIntent;

enum class Op { press, release, elapsed, finishLocked, configureBothOn };

struct Step {
    double after; // seconds since the previous step
    Op op;
    A action;
    Mode mode;
};

struct Scenario {
    const char* name;
    bool pushToTalk;
    bool doubleTap;
    std::vector<Step> steps;
};

// Interval 0.5 s, tap 0.25 s, as the dictation road creates it.
void play(const Scenario& scenario) {
    ManualClock clock(100);
    G gesture(0.5, 0.25, scenario.pushToTalk, scenario.doubleTap);
    int index = 0;
    for (const Step& step : scenario.steps) {
        clock.advance(step.after);
        const double t = clock.now();
        A action = A::none;
        switch (step.op) {
        case Op::press:
            action = gesture.press(t);
            break;
        case Op::release:
            action = gesture.release(t);
            break;
        case Op::elapsed:
            action = gesture.doubleTapWindowElapsed(t);
            break;
        case Op::finishLocked:
            action = gesture.finishLockedRecording();
            break;
        case Op::configureBothOn:
            gesture.configure(true, true);
            break;
        }
        EXPECT_EQ(action, step.action) << scenario.name << " step " << index;
        EXPECT_EQ(gesture.mode(), step.mode) << scenario.name << " step " << index;
        ++index;
    }
}

TEST(ActivationGestureTests, TimedEventTables) {
    const Scenario scenarios[] = {
        {"hold finishes push-to-talk at exactly the tap duration",
         true,
         true,
         {{0, Op::press, A::beginPushToTalk, Mode::pushToTalk},
          {0.25, Op::release, A::finishPushToTalk, Mode::idle}}},
        {"double tap locks the running recording",
         true,
         true,
         {{0, Op::press, A::beginPushToTalk, Mode::pushToTalk},
          {0.1, Op::release, A::waitForSecondPress, Mode::pushToTalk},
          {0.5, Op::press, A::lockRecording, Mode::locked},
          {0.05, Op::release, A::none, Mode::locked},
          {0.45, Op::press, A::none, Mode::locked},
          {0.01, Op::press, A::finishLockedRecording, Mode::idle}}},
        {"second press just after the deadline closes the gesture",
         true,
         true,
         {{0, Op::press, A::beginPushToTalk, Mode::pushToTalk},
          {0.1, Op::release, A::waitForSecondPress, Mode::pushToTalk},
          {0.5001, Op::press, A::finishPushToTalk, Mode::idle}}},
        {"window elapses before and at the deadline",
         true,
         true,
         {{0, Op::press, A::beginPushToTalk, Mode::pushToTalk},
          {0.1, Op::release, A::waitForSecondPress, Mode::pushToTalk},
          {0.4, Op::elapsed, A::none, Mode::pushToTalk},
          {0.1, Op::elapsed, A::finishPushToTalk, Mode::idle},
          {0.1, Op::elapsed, A::none, Mode::idle}}},
        {"double tap only: a long hold still waits and the lock starts recording",
         false,
         true,
         {{0, Op::press, A::none, Mode::pushToTalk},
          {3, Op::release, A::waitForSecondPress, Mode::pushToTalk},
          {0.2, Op::press, A::beginLockedRecording, Mode::locked},
          {0.1, Op::elapsed, A::none, Mode::locked},
          {0, Op::finishLocked, A::finishLockedRecording, Mode::idle},
          {0, Op::finishLocked, A::none, Mode::idle}}},
        {"double tap only: the window elapses without a recording",
         false,
         true,
         {{0, Op::press, A::none, Mode::pushToTalk},
          {0.1, Op::release, A::waitForSecondPress, Mode::pushToTalk},
          {0.6, Op::elapsed, A::none, Mode::idle}}},
        {"push-to-talk only: every release ends",
         true,
         false,
         {{0, Op::press, A::beginPushToTalk, Mode::pushToTalk},
          {0.1, Op::release, A::finishPushToTalk, Mode::idle}}},
        {"a press while held is ignored",
         true,
         true,
         {{0, Op::press, A::beginPushToTalk, Mode::pushToTalk},
          {0.1, Op::press, A::none, Mode::pushToTalk},
          {0.3, Op::release, A::finishPushToTalk, Mode::idle}}},
        {"an instant release counts as a tap",
         true,
         true,
         {{0, Op::press, A::beginPushToTalk, Mode::pushToTalk},
          {0, Op::release, A::waitForSecondPress, Mode::pushToTalk}}},
        {"both disabled",
         false,
         false,
         {{0, Op::press, A::none, Mode::idle},
          {1, Op::release, A::none, Mode::idle},
          {1, Op::elapsed, A::none, Mode::idle}}},
        {"configure while idle takes effect",
         false,
         false,
         {{0, Op::configureBothOn, A::none, Mode::idle},
          {0, Op::press, A::beginPushToTalk, Mode::pushToTalk}}},
    };
    for (const auto& scenario : scenarios) {
        play(scenario);
    }
}

TEST(ActivationGestureTests, ConstructionAndConfiguration) {
    const G floor(0, 0, true, true);
    EXPECT_EQ(floor.doubleTapInterval(), 0.1);
    EXPECT_EQ(floor.maximumTapDuration(), 0.05);
    EXPECT_EQ(G(std::nan(""), std::nan(""), true, true), floor);

    G gesture(0.5, 0.25, false, true);
    gesture.press(1);
    gesture.configure(true, false);
    EXPECT_FALSE(gesture.pushToTalkEnabled());
    gesture.release(1.1);
    gesture.press(1.2);
    EXPECT_EQ(gesture.mode(), Mode::locked);
    gesture.configure(true, false);
    EXPECT_TRUE(gesture.doubleTapEnabled());
    gesture.reset();
    EXPECT_EQ(gesture, G(0.5, 0.25, false, true));
    gesture.configure(true, false);
    EXPECT_TRUE(gesture.pushToTalkEnabled());
}

ActivationKeyEvent keyDown(std::uint16_t code, M modifiers = M(), bool isRepeat = false) {
    return {ActivationEventType::keyDown, code, modifiers, isRepeat};
}

ActivationKeyEvent fnChange(bool down) {
    return {ActivationEventType::flagsChanged, 63, down ? M::function : M(), false};
}

TEST(ActivationGestureTests, RouterDecisions) {
    const struct {
        const char* name;
        ActivationKeyEvent event;
        HotkeyChoice dictation;
        MeetingHotkeyChoice meeting;
        bool fnEnabled;
        bool fnDownBefore;
        std::optional<I> intent;
        bool fnDownAfter;
    } cases[] = {
        {"escape with modifiers", keyDown(53, M{M::command, M::function}), HotkeyChoice::disabled,
         MeetingHotkeyChoice::commandShiftM, true, true, I::cancelDictation, true},
        {"repeated escape", keyDown(53, M(), true), HotkeyChoice::function,
         MeetingHotkeyChoice::commandShiftM, true, false, std::nullopt, false},
        {"meeting exact", keyDown(46, M{M::command, M::shift}), HotkeyChoice::function,
         MeetingHotkeyChoice::commandShiftM, true, false, I::toggleMeeting, false},
        {"meeting other choice", keyDown(46, M{M::command, M::shift}), HotkeyChoice::function,
         MeetingHotkeyChoice::controlOptionM, true, false, std::nullopt, false},
        {"meeting extra modifier", keyDown(46, M{M::command, M::shift, M::option}),
         HotkeyChoice::function, MeetingHotkeyChoice::commandShiftM, true, false, std::nullopt,
         false},
        {"fn down", fnChange(true), HotkeyChoice::function, MeetingHotkeyChoice::commandShiftM,
         true, false, I::dictationPressed, true},
        {"fn down again", fnChange(true), HotkeyChoice::function,
         MeetingHotkeyChoice::commandShiftM, true, true, std::nullopt, true},
        {"fn up", fnChange(false), HotkeyChoice::function, MeetingHotkeyChoice::commandShiftM, true,
         true, I::dictationReleased, false},
        {"fn up while up", fnChange(false), HotkeyChoice::function,
         MeetingHotkeyChoice::commandShiftM, true, false, std::nullopt, false},
        {"fn disabled", fnChange(true), HotkeyChoice::function, MeetingHotkeyChoice::commandShiftM,
         false, false, std::nullopt, false},
        {"fn key-down is no press", keyDown(63, M::function), HotkeyChoice::function,
         MeetingHotkeyChoice::commandShiftM, true, false, std::nullopt, false},
        {"command shift space", keyDown(49, M{M::command, M::shift}),
         HotkeyChoice::commandShiftSpace, MeetingHotkeyChoice::commandShiftM, true, false,
         I::toggleDictation, false},
        {"command shift space with fn", keyDown(49, M{M::command, M::shift, M::function}),
         HotkeyChoice::commandShiftSpace, MeetingHotkeyChoice::commandShiftM, true, false,
         std::nullopt, false},
        {"option space", keyDown(49, M::option), HotkeyChoice::optionSpace,
         MeetingHotkeyChoice::commandShiftM, true, false, I::toggleDictation, false},
        {"option space repeated", keyDown(49, M::option, true), HotkeyChoice::optionSpace,
         MeetingHotkeyChoice::commandShiftM, true, false, std::nullopt, false},
        {"option space under fn choice", keyDown(49, M::option), HotkeyChoice::function,
         MeetingHotkeyChoice::commandShiftM, true, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        bool fnDown = c.fnDownBefore;
        EXPECT_EQ(ActivationRouter::route(c.event, c.dictation, c.meeting, c.fnEnabled, fnDown),
                  c.intent)
            << c.name;
        EXPECT_EQ(fnDown, c.fnDownAfter) << c.name;
    }
    EXPECT_TRUE(consumesKeyEvent(I::toggleMeeting));
    EXPECT_FALSE(consumesKeyEvent(I::dictationPressed));
}

TEST(ActivationGestureTests, DictationControlKeys) {
    const struct {
        ActivationKeyEvent event;
        bool cancels;
        bool submits;
    } cases[] = {
        {keyDown(53, M::shift), true, false},
        {keyDown(53, M(), true), false, false},
        {keyDown(36), false, true},
        {keyDown(36, M::function), false, false},
        {keyDown(76), false, true},
        {keyDown(76, M(), true), false, false},
        {{ActivationEventType::flagsChanged, 36, M(), false}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivationRouter::isDictationCancellation(c.event), c.cancels) << c.event.keyCode;
        EXPECT_EQ(ActivationRouter::isDictationSubmission(c.event), c.submits) << c.event.keyCode;
    }
}

TEST(ActivationGestureTests, FilterReportsEachFnChangeOnce) {
    using D = FunctionModifierEventFilter::Decision;
    FunctionModifierEventFilter filter(false);
    const std::pair<bool, D> events[] = {{true, D::suppressPress},
                                         {true, D::passThrough},
                                         {false, D::suppressRelease},
                                         {false, D::passThrough}};
    for (const auto& [down, decision] : events) {
        EXPECT_EQ(filter.process(down), decision);
    }
    filter.synchronize(true);
    EXPECT_EQ(filter.process(true), D::passThrough);
}

} // namespace
} // namespace vell
