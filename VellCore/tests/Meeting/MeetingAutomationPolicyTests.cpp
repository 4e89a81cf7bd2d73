#include "VellCore/Meeting/MeetingAutomationPolicy.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace vell {

using Policy = MeetingAutomationPolicy;

// Readable failure output for effect lists.
void PrintTo(const Policy::Effect& effect, std::ostream* out) {
    const auto timer = [](const Policy::Timer& t) {
        const char* names[] = {"prompt", "callEnd", "cooldown", "stopGrace"};
        std::string text = names[static_cast<int>(t.kind)];
        return t.kind <= Policy::Timer::Kind::callEnd ? text + "(" + t.callID.uuidString() + ")"
                                                      : text;
    };
    const auto reason = [](const Policy::StopReason& r) {
        return r.kind == Policy::StopReason::Kind::silence ? std::string("silence")
                                                           : "callEnded(" + r.appID + ")";
    };
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Policy::Schedule>) {
                *out << "schedule " << timer(e.timer) << " @"
                     << e.at.timeIntervalSinceReferenceDate();
            } else if constexpr (std::is_same_v<E, Policy::Cancel>) {
                *out << "cancel " << timer(e.timer);
            } else if constexpr (std::is_same_v<E, Policy::Prompt>) {
                *out << "prompt " << e.prompt.callID.uuidString() << " " << e.prompt.appID << " "
                     << e.prompt.eventKey.value_or("-");
            } else if constexpr (std::is_same_v<E, Policy::WithdrawPrompt>) {
                *out << "withdraw " << e.callID.uuidString();
            } else if constexpr (std::is_same_v<E, Policy::BeginCountdown>) {
                *out << "beginCountdown " << reason(e.reason) << " @"
                     << e.deadline.timeIntervalSinceReferenceDate();
            } else if constexpr (std::is_same_v<E, Policy::Stop>) {
                *out << "stop " << reason(e.reason);
            } else {
                *out << "cancelCountdown";
            }
        },
        effect);
}

namespace {

using Effects = Policy::Effects;
using Timer = Policy::Timer;
using StopReason = Policy::StopReason;
using Key = std::optional<std::string>;

const Date t(800'000'000);
const Key none;

Policy::Schedule schedule(Timer timer, double offset) {
    return {timer, t + offset};
}
Policy::Cancel cancel(Timer timer) {
    return {timer};
}
Policy::Prompt prompt(UUID id, std::string app, Key key = none) {
    return {Policy::CallPrompt{id, std::move(app), std::move(key)}};
}
Policy::CancelCountdown cancelCountdown() {
    return {};
}
Policy::Schedule stopGraceAt(double offset) {
    return schedule(Timer::stopGraceTimer(), offset);
}

// The call identifier of the prompt timer the effects arm for a new call.
UUID newCall(const Effects& effects) {
    for (const auto& effect : effects) {
        if (const auto* armed = std::get_if<Policy::Schedule>(&effect);
            armed && armed->timer.kind == Timer::Kind::prompt) {
            return armed->timer.callID;
        }
    }
    ADD_FAILURE() << "no new call";
    return {};
}

// A policy with the application's values, driven by offsets from t.
struct Driver {
    Policy policy;
    Effects use(std::set<std::string> apps, double at, Key key = none) {
        return policy.inputChanged(apps, t + at, key);
    }
    Effects fire(Timer timer, double at, Key key = none) {
        return policy.timerFired(timer, t + at, key);
    }
};

TEST(MeetingAutomationPolicy, PromptsACallOnceItHasLasted) {
    for (const bool suggests : {true, false}) {
        Driver d{Policy({.suggestsNotes = suggests})};
        const Effects started = d.use({"zoom"}, 0, "ev");
        const UUID id = newCall(started);
        EXPECT_EQ(started, (Effects{schedule(Timer::prompt(id), 5)}));
        // Early delivery: nothing, and nothing re-armed.
        EXPECT_EQ(d.fire(Timer::prompt(id), 4.9), Effects{});
        EXPECT_EQ(d.fire(Timer::prompt(id), 5, "other"),
                  suggests ? Effects{prompt(id, "zoom", "ev")} : Effects{});
        // Prompted (or silently marked so) once only.
        EXPECT_EQ(d.fire(Timer::prompt(id), 6), Effects{});
        EXPECT_EQ(d.policy.shouldRemind("ev"), !suggests);
    }
}

TEST(MeetingAutomationPolicy, RestartWithinTheGapResumesOrStartsANewCall) {
    const struct {
        const char* name;
        double gap;
        Key oldKey;
        Key currentKey;
        bool prompted; // the old call's prompt was shown
        bool resumes;
    } cases[] = {
        {"no current event", 10, none, none, false, true},
        {"same event", 10, "a", "a", true, true},
        {"other event", 10, "a", "b", true, false},
        {"old call had no event", 10, none, "b", false, false},
        {"quick restart ignores events", 4, "a", "b", true, true},
        {"new-meeting gap is exclusive", 5, "a", "b", true, false},
        {"same-call gap is exclusive", 15, none, none, true, false},
    };
    for (const auto& c : cases) {
        Driver d;
        const UUID old = newCall(d.use({"zoom"}, 0, c.oldKey));
        if (c.prompted) {
            ASSERT_EQ(d.fire(Timer::prompt(old), 5).size(), 1u) << c.name;
        }
        EXPECT_EQ(d.use({}, 60), (Effects{schedule(Timer::callEnd(old), 75)})) << c.name;
        const Effects restarted = d.use({"zoom"}, 60 + c.gap, c.currentKey);
        if (c.resumes) {
            EXPECT_EQ(restarted, (Effects{cancel(Timer::callEnd(old))})) << c.name;
            // The stale call-end timer finds the call active again.
            EXPECT_EQ(d.fire(Timer::callEnd(old), 75), Effects{}) << c.name;
            continue;
        }
        Effects expected{cancel(Timer::callEnd(old)), cancel(Timer::prompt(old))};
        if (c.prompted) {
            expected.push_back(Policy::WithdrawPrompt{old});
        }
        const UUID fresh = newCall(restarted);
        EXPECT_NE(fresh, old) << c.name;
        expected.push_back(schedule(Timer::prompt(fresh), 60 + c.gap + 5));
        EXPECT_EQ(restarted, expected) << c.name;
        // The replaced call's timers have lost their reason.
        EXPECT_EQ(d.fire(Timer::callEnd(old), 75), Effects{}) << c.name;
        EXPECT_EQ(d.fire(Timer::prompt(old), 80), Effects{}) << c.name;
    }
}

TEST(MeetingAutomationPolicy, CallEndTimerRemovesTheCallAndWithdrawsItsPrompt) {
    Driver d;
    const Effects started = d.use({"teams", "zoom"}, 0);
    ASSERT_EQ(started.size(), 2u);
    const UUID teams = std::get<Policy::Schedule>(started[0]).timer.callID;
    const UUID zoom = std::get<Policy::Schedule>(started[1]).timer.callID;
    EXPECT_EQ(started,
              (Effects{schedule(Timer::prompt(teams), 5), schedule(Timer::prompt(zoom), 5)}));
    EXPECT_EQ(d.fire(Timer::prompt(zoom), 5), (Effects{prompt(zoom, "zoom")}));
    // Starts come before stops within one input.
    const Effects swapped = d.use({"slack", "teams"}, 20);
    const UUID slack = newCall(swapped);
    EXPECT_EQ(swapped,
              (Effects{schedule(Timer::prompt(slack), 25), schedule(Timer::callEnd(zoom), 35)}));
    EXPECT_EQ(d.fire(Timer::callEnd(zoom), 35), (Effects{Policy::WithdrawPrompt{zoom}}));
    // Removed: it starts afresh next time.
    EXPECT_NE(newCall(d.use({"slack", "teams", "zoom"}, 36)), zoom);
    // A call never prompted goes without a withdrawal.
    d.use({"slack", "zoom"}, 40);
    EXPECT_EQ(d.fire(Timer::callEnd(teams), 55), Effects{});
}

TEST(MeetingAutomationPolicy, CooldownDelaysPromptsAfterARecording) {
    Driver d;
    d.policy.recordingStarted(t, std::nullopt, none);
    EXPECT_EQ(d.policy.recordingStopped(t + 100), (Effects{schedule(Timer::cooldownTimer(), 110)}));
    const UUID id = newCall(d.use({"zoom"}, 101));
    EXPECT_EQ(d.fire(Timer::prompt(id), 106), (Effects{schedule(Timer::cooldownTimer(), 110)}));
    EXPECT_EQ(d.fire(Timer::cooldownTimer(), 109), Effects{});
    EXPECT_EQ(d.fire(Timer::cooldownTimer(), 110, "ev"), (Effects{prompt(id, "zoom", "ev")}));
    EXPECT_EQ(d.fire(Timer::cooldownTimer(), 111), Effects{});

    // A recording that starts during the cooldown ends it, as its last effect.
    Driver e;
    e.policy.recordingStarted(t, std::nullopt, none);
    e.policy.recordingStopped(t + 10);
    const UUID other = newCall(e.use({"meet"}, 11));
    EXPECT_EQ(e.policy.recordingStarted(t + 12, std::nullopt, none),
              (Effects{cancel(Timer::prompt(other)), cancel(Timer::cooldownTimer())}));
    EXPECT_TRUE(e.policy.isPartOfRecording(other));
}

TEST(MeetingAutomationPolicy, OneEventIsPromptedOrRemindedOncePerDay) {
    Driver d;
    const UUID first = newCall(d.use({"zoom"}, 0, "ev"));
    const UUID second = newCall(d.use({"teams", "zoom"}, 1, "ev"));
    EXPECT_EQ(d.fire(Timer::prompt(first), 5), (Effects{prompt(first, "zoom", "ev")}));
    EXPECT_EQ(d.fire(Timer::prompt(second), 6), Effects{});
    EXPECT_FALSE(d.policy.shouldRemind("ev"));
    EXPECT_TRUE(d.policy.shouldRemind("later"));
    // An entry a day old is pruned by the next insertion only.
    d.policy.reminderPosted("later", t + 86399);
    EXPECT_FALSE(d.policy.shouldRemind("ev"));
    d.policy.reminderPosted("latest", t + 86400 + 5);
    EXPECT_TRUE(d.policy.shouldRemind("ev"));
    EXPECT_FALSE(d.policy.shouldRemind("later"));
    // While a recording with an event runs, that event is not reminded.
    Driver r;
    r.policy.recordingStarted(t, std::nullopt, "rec");
    EXPECT_FALSE(r.policy.shouldRemind("rec"));
    EXPECT_TRUE(r.policy.shouldRemind("other"));
}

TEST(MeetingAutomationPolicy, LastTiedCallEndingCountsDownToStop) {
    Driver d;
    const Effects started = d.use({"a", "b"}, 0);
    const UUID a = std::get<Policy::Schedule>(started[0]).timer.callID;
    const UUID b = std::get<Policy::Schedule>(started[1]).timer.callID;
    EXPECT_EQ(d.fire(Timer::prompt(a), 5), (Effects{prompt(a, "a")}));
    EXPECT_EQ(
        d.policy.recordingStarted(t + 6, a, none),
        (Effects{Policy::WithdrawPrompt{a}, cancel(Timer::prompt(a)), cancel(Timer::prompt(b))}));
    EXPECT_TRUE(d.policy.isPartOfRecording(a));
    EXPECT_TRUE(d.policy.isPartOfRecording(b));
    EXPECT_EQ(d.use({"b"}, 100), (Effects{schedule(Timer::callEnd(a), 115)}));
    EXPECT_EQ(d.fire(Timer::callEnd(a), 115), Effects{}); // handled: no withdrawal
    EXPECT_EQ(d.use({}, 200), (Effects{schedule(Timer::callEnd(b), 215),
                                       Policy::BeginCountdown{StopReason::callEnded("b"), t + 215},
                                       stopGraceAt(215)}));
    EXPECT_EQ(d.policy.countdown(), StopReason::callEnded("b"));
    EXPECT_EQ(d.fire(Timer::stopGraceTimer(), 215),
              (Effects{Policy::Stop{StopReason::callEnded("b")}}));
    EXPECT_EQ(d.policy.countdown(), std::nullopt);
    // Stop requested: nothing counts down again in this recording.
    d.use({"b"}, 216);
    EXPECT_EQ(d.use({}, 217).size(), 1u);
    EXPECT_EQ(d.policy.recordingStopped(t + 218), (Effects{schedule(Timer::cooldownTimer(), 228)}));
}

TEST(MeetingAutomationPolicy, CallEndedCountdownNamesTheSmallerAppAndYieldsToResumes) {
    Driver d;
    const Effects started = d.use({"a", "b"}, 0);
    const UUID a = std::get<Policy::Schedule>(started[0]).timer.callID;
    const UUID b = std::get<Policy::Schedule>(started[1]).timer.callID;
    d.policy.recordingStarted(t + 1, std::nullopt, none);
    EXPECT_EQ(d.use({}, 10), (Effects{schedule(Timer::callEnd(a), 25),
                                      Policy::BeginCountdown{StopReason::callEnded("a"), t + 25},
                                      stopGraceAt(25), schedule(Timer::callEnd(b), 25)}));
    // A restart of b that counts as a new call leaves the countdown running.
    const Effects fresh = d.use({"b"}, 17, "ev");
    EXPECT_EQ(fresh.size(), 3u);
    EXPECT_EQ(d.policy.countdown(), StopReason::callEnded("a"));
    // a resuming cancels it.
    EXPECT_EQ(d.use({"a", "b"}, 18), (Effects{cancel(Timer::callEnd(a)), cancelCountdown(),
                                              cancel(Timer::stopGraceTimer())}));
    EXPECT_EQ(d.fire(Timer::stopGraceTimer(), 25), Effects{});
}

TEST(MeetingAutomationPolicy, KeepRecordingReleasesTheTiedApps) {
    Driver d;
    d.use({"a"}, 0);
    d.policy.recordingStarted(t + 1, std::nullopt, none);
    ASSERT_EQ(d.use({}, 10).size(), 3u);
    EXPECT_EQ(d.policy.keepRecording(),
              (Effects{cancelCountdown(), cancel(Timer::stopGraceTimer())}));
    EXPECT_EQ(d.policy.keepRecording(), Effects{});
    // a is released: its next end starts nothing; c is tied and can.
    EXPECT_EQ(d.use({"a"}, 12).size(), 1u);
    EXPECT_EQ(d.use({}, 13).size(), 1u);
    const UUID c = newCall(d.use({"c"}, 14));
    EXPECT_TRUE(d.policy.isPartOfRecording(c));
    EXPECT_EQ(d.use({}, 20), (Effects{schedule(Timer::callEnd(c), 35),
                                      Policy::BeginCountdown{StopReason::callEnded("c"), t + 35},
                                      stopGraceAt(35)}));
    // Turning auto-stop off cancels it; turning it on starts nothing.
    EXPECT_EQ(d.policy.configure({.stopsWhenCallEnds = false}),
              (Effects{cancelCountdown(), cancel(Timer::stopGraceTimer())}));
    EXPECT_EQ(d.policy.configure({}), Effects{});
    EXPECT_EQ(d.policy.countdown(), std::nullopt);
}

TEST(MeetingAutomationPolicy, SilenceCountdownAndWhatCancelsIt) {
    const Effects cancels{cancelCountdown(), cancel(Timer::stopGraceTimer())};
    const struct {
        const char* name;
        std::function<Effects(Policy&)> input;
        Effects expected;
    } cases[] = {
        {"speech", [](Policy& p) { return p.speechHeard(t + 950); }, cancels},
        {"pause", [](Policy& p) { return p.recordingPaused(); }, cancels},
        {"keep recording", [](Policy& p) { return p.keepRecording(); }, cancels},
        {"auto-stop off", [](Policy& p) { return p.configure({.stopsWhenCallEnds = false}); },
         cancels},
        {"grace runs out",
         [](Policy& p) { return p.timerFired(Timer::stopGraceTimer(), t + 2015, none); },
         Effects{Policy::Stop{StopReason::silence()}}},
    };
    for (const auto& c : cases) {
        Policy policy;
        policy.recordingStarted(t, std::nullopt, none);
        // The first settlement without speech only sets the reference.
        EXPECT_EQ(policy.transcriptSettled(t + 100, t + 1000), Effects{}) << c.name;
        EXPECT_EQ(policy.transcriptSettled(t + 999, t + 1001), Effects{}) << c.name;
        EXPECT_EQ(
            policy.transcriptSettled(t + 1000, t + 2000),
            (Effects{Policy::BeginCountdown{StopReason::silence(), t + 2015}, stopGraceAt(2015)}))
            << c.name;
        EXPECT_EQ(c.input(policy), c.expected) << c.name;
        EXPECT_EQ(policy.countdown(), std::nullopt) << c.name;
    }
}

TEST(MeetingAutomationPolicy, PausedTimeIsNotSilence) {
    Policy policy;
    policy.recordingStarted(t, std::nullopt, none);
    policy.speechHeard(t + 10);
    EXPECT_EQ(policy.recordingPaused(), Effects{});
    EXPECT_EQ(policy.transcriptSettled(t + 2000, t + 2000), Effects{}); // paused
    EXPECT_EQ(policy.recordingResumed(), Effects{});
    EXPECT_EQ(policy.transcriptSettled(t + 2899, t + 3000), Effects{});
    EXPECT_EQ(policy.transcriptSettled(t + 2900, t + 3001).size(), 2u);
    // A call-ended countdown survives speech and pauses.
    Driver d;
    d.use({"a"}, 0);
    d.policy.recordingStarted(t, std::nullopt, none);
    d.use({}, 5);
    EXPECT_EQ(d.policy.speechHeard(t + 6), Effects{});
    EXPECT_EQ(d.policy.recordingPaused(), Effects{});
    EXPECT_EQ(d.policy.countdown(), StopReason::callEnded("a"));
}

TEST(MeetingAutomationPolicy, InputsWithoutARecordingChangeNothing) {
    Policy policy;
    EXPECT_EQ(policy.recordingStopped(t), Effects{});
    EXPECT_EQ(policy.recordingPaused(), Effects{});
    EXPECT_EQ(policy.keepRecording(), Effects{});
    EXPECT_EQ(policy.speechHeard(t), Effects{});
    EXPECT_EQ(policy.transcriptSettled(t, t), Effects{});
    EXPECT_EQ(policy.timerFired(Timer::stopGraceTimer(), t, none), Effects{});
    // No cooldown was started: a due call is prompted.
    Driver d{policy};
    const UUID id = newCall(d.use({"zoom"}, 0));
    EXPECT_EQ(d.fire(Timer::prompt(id), 5), (Effects{prompt(id, "zoom")}));
    EXPECT_FALSE(d.policy.isPartOfRecording(id));
}

TEST(MeetingAutomationPolicy, TimersHashByCaseAndCall) {
    const UUID id = UUID::random();
    const std::hash<Timer> hash;
    EXPECT_EQ(hash(Timer::prompt(id)), hash(Timer::prompt(id)));
    EXPECT_NE(Timer::prompt(id), Timer::callEnd(id));
    EXPECT_NE(hash(Timer::cooldownTimer()), hash(Timer::stopGraceTimer()));
}

} // namespace
} // namespace vell
