#include "VellMac/SettingsPanes/ShortcutRecorder.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using B = DictationShortcutBinding;
using M = ActivationModifiers;
using T = ShortcutEditorTarget;
using Event = RecorderKeyEvent;

B keys(std::uint32_t code, M modifiers, std::string label) {
    return B::keyboard({code, modifiers, std::move(label)});
}

// The steps a user takes, written as one event each.
Event fnDown() {
    return {Event::Type::flagsChanged, 63, {.function = true}};
}
Event fnUp() {
    return {Event::Type::flagsChanged, 63, {}};
}
Event key(std::uint32_t code, Event::Flags flags, std::string characters, bool repeat = false) {
    return {Event::Type::keyDown, code, flags, repeat, std::move(characters)};
}
Event commandK() {
    return key(40, {.command = true}, "k");
}

struct Recorder {
    explicit Recorder(T target, B current = B::disabled(),
                      std::vector<ShortcutConflict> others = {})
        : state(target, current, std::move(others),
                {.validate = [this](const B& b) -> std::optional<std::string> {
                     validated.push_back(b);
                     return refusal;
                 },
                 .onSave = [this](const B& b) { saved.push_back(b); },
                 .onCancel = [this] { ++cancels; },
                 .announce = [this](const std::string& text) { announced.push_back(text); }}) {}

    void press(std::initializer_list<Event> events) {
        for (const Event& event : events) {
            state.handle(event);
        }
    }

    ShortcutCaptureState state;
    std::optional<std::string> refusal;
    std::vector<B> validated, saved;
    std::vector<std::string> announced;
    int cancels = 0;
};

const std::string includeModifier(ShortcutCaptureState::includeModifier);

TEST(ShortcutRecorderTest, capturesFromKeyEvents) {
    const struct {
        const char* name;
        T target;
        std::vector<Event> events;
        std::optional<B> candidate;
        std::optional<std::string> error;
    } cases[] = {
        {"Fn alone", T::pushToTalk, {fnDown(), fnUp()}, B::function(), std::nullopt},
        {"Fn plus K on the key-down; the release adds nothing",
         T::meeting,
         {fnDown(), key(40, {.function = true}, "k"), fnUp()},
         keys(40, M::function, "K"),
         std::nullopt},
        {"Fn held, a key without a label, then release: Fn alone",
         T::pushToTalk,
         {fnDown(), key(200, {.function = true}, "")},
         std::nullopt,
         "Choose a non-modifier key."},
        {"...and the release records Fn alone",
         T::pushToTalk,
         {fnDown(), key(200, {.function = true}, ""), fnUp()},
         B::function(),
         std::nullopt},
        {"command K", T::commands, {commandK()}, keys(40, M::command, "K"), std::nullopt},
        {"shift K is refused",
         T::commands,
         {key(40, {.shift = true}, "k")},
         std::nullopt,
         includeModifier},
        {"caps lock counts for nothing",
         T::commands,
         {key(40, {.capsLock = true}, "k")},
         std::nullopt,
         includeModifier},
        {"Delete alone clears", T::commands, {key(51, {}, "")}, B::disabled(), std::nullopt},
        {"command Delete is a shortcut",
         T::commands,
         {key(51, {.command = true}, "")},
         keys(51, M::command, "Delete"),
         std::nullopt},
        {"Return with nothing to save is a key without modifiers",
         T::commands,
         {key(36, {}, "\r")},
         std::nullopt,
         includeModifier},
        {"command Return",
         T::commands,
         {key(36, {.command = true}, "\r")},
         keys(36, M::command, "Return"),
         std::nullopt},
        {"option F5 by its name",
         T::commands,
         {key(96, {.option = true}, "")},
         keys(96, M::option, "F5"),
         std::nullopt},
        {"a repeat is ignored",
         T::commands,
         {key(40, {.command = true}, "k", true)},
         std::nullopt,
         std::nullopt},
        {"other modifier changes do nothing",
         T::commands,
         {Event{Event::Type::flagsChanged, 55, {.command = true}},
          Event{Event::Type::flagsChanged, 56, {.shift = true}}},
         std::nullopt,
         std::nullopt},
        {"pressing Fn again clears an earlier candidate",
         T::commands,
         {commandK(), fnDown()},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        Recorder recorder(c.target);
        for (const Event& event : c.events) {
            recorder.state.handle(event);
        }
        EXPECT_EQ(recorder.state.candidate(), c.candidate) << c.name;
        EXPECT_EQ(recorder.state.errorMessage(), c.error) << c.name;
    }
}

TEST(ShortcutRecorderTest, textsFollowTheCapture) {
    Recorder recorder(T::recording, B::function());
    EXPECT_EQ(recorder.state.candidateDisplayText(), "Press shortcut");
    EXPECT_EQ(recorder.state.candidateAccessibilityValue(), "Waiting for shortcut");
    EXPECT_EQ(recorder.state.currentText(), "Double-tap Fn/Globe");
    recorder.press({fnDown()});
    EXPECT_EQ(recorder.state.candidateDisplayText(), "Fn/Globe + …");
    EXPECT_EQ(recorder.state.candidateAccessibilityValue(), "Fn/Globe plus another key");
    recorder.press({fnUp()});
    // Hands-free recording on Fn/Globe alone is drawn as a double tap, push to talk as a hold.
    EXPECT_EQ(recorder.state.candidateLegend()->verb, "double-tap");
    EXPECT_EQ(recorder.announced.back(), "double-tap Fn/Globe");
    EXPECT_EQ(legend(T::pushToTalk, B::function())->verb, "hold");
    recorder.press({key(51, {}, "")});
    EXPECT_EQ(recorder.state.candidateDisplayText(), "No shortcut");
    EXPECT_EQ(recorder.state.candidateAccessibilityValue(), "No shortcut");

    Recorder keyboard(T::commands, keys(49, {M::control, M::option}, "Space"));
    EXPECT_EQ(keyboard.state.currentText(), "⌃⌥Space");
    Recorder none(T::meeting);
    EXPECT_EQ(none.state.currentText(), "No shortcut");
}

TEST(ShortcutRecorderTest, deleteIsNotAnnouncedButRefusalsAre) {
    Recorder recorder(T::commands);
    recorder.press({key(51, {}, "")});
    EXPECT_TRUE(recorder.announced.empty());
    recorder.press({key(40, {.shift = true}, "k")});
    EXPECT_EQ(recorder.announced, std::vector<std::string>{includeModifier});
}

// The editor's conflict list: push to talk, hands-free recording, notetaking, launcher.
std::vector<ShortcutConflict> othersOf(T edited, const std::map<T, B>& bindings) {
    std::vector<ShortcutConflict> result;
    for (T target : allShortcutEditorTargets) {
        if (target != edited) {
            result.push_back({std::string(rowTitle(target)), bindings.at(target), target});
        }
    }
    return result;
}

TEST(ShortcutRecorderTest, collisionsNameTheBindingsSavingWillClear) {
    const B fnM = keys(46, M::function, "M");
    const B fnSpace = keys(49, M::function, "Space");
    const B cmdK = keys(40, M::command, "K");
    const struct {
        const char* name;
        T edited;
        std::map<T, B> bindings;
        std::vector<Event> events;
        std::optional<std::string> notice;
    } cases[] = {
        {"Fn alone for notetaking takes it from push to talk",
         T::meeting,
         {{T::pushToTalk, B::function()},
          {T::recording, cmdK},
          {T::meeting, fnM},
          {T::commands, keys(49, M::control, "Space")}},
         {fnDown(), fnUp()},
         "Saving will clear the shortcut for Push to talk."},
        {"Fn alone for hands-free recording shares it with push to talk",
         T::recording,
         {{T::pushToTalk, B::function()},
          {T::recording, cmdK},
          {T::meeting, fnM},
          {T::commands, fnSpace}},
         {fnDown(), fnUp()},
         std::nullopt},
        {"Fn plus M for notetaking lives beside Fn alone for dictation",
         T::meeting,
         {{T::pushToTalk, B::function()},
          {T::recording, B::function()},
          {T::meeting, fnM},
          {T::commands, fnSpace}},
         {fnDown(), key(46, {.function = true}, "m"), fnUp()},
         std::nullopt},
        {"both dictation bindings named in table order",
         T::meeting,
         {{T::pushToTalk, B::function()},
          {T::recording, B::function()},
          {T::meeting, fnM},
          {T::commands, keys(49, M::control, "Space")}},
         {fnDown(), fnUp()},
         "Saving will clear the shortcut for Push to talk and Hands-free recording."},
        {"Fn alone for notetaking also takes the launcher's Fn plus Space",
         T::meeting,
         {{T::pushToTalk, cmdK},
          {T::recording, B::disabled()},
          {T::meeting, fnM},
          {T::commands, fnSpace}},
         {fnDown(), fnUp()},
         "Saving will clear the shortcut for Launcher."},
        {"an equal keyboard shortcut",
         T::pushToTalk,
         {{T::pushToTalk, B::function()},
          {T::recording, B::function()},
          {T::meeting, fnM},
          {T::commands, cmdK}},
         {commandK()},
         "Saving will clear the shortcut for Launcher."},
        {"Fn alone for push to talk against Fn plus a key of the launcher",
         T::pushToTalk,
         {{T::pushToTalk, B::disabled()},
          {T::recording, B::disabled()},
          {T::meeting, fnM},
          {T::commands, fnSpace}},
         {fnDown(), fnUp()},
         std::nullopt},
        {"a disabled binding never collides",
         T::commands,
         {{T::pushToTalk, B::disabled()},
          {T::recording, B::disabled()},
          {T::meeting, B::disabled()},
          {T::commands, fnSpace}},
         {key(51, {}, "")},
         std::nullopt},
    };
    for (const auto& c : cases) {
        Recorder recorder(c.edited, c.bindings.at(c.edited), othersOf(c.edited, c.bindings));
        for (const Event& event : c.events) {
            recorder.state.handle(event);
        }
        EXPECT_EQ(recorder.state.replacementMessage(), c.notice) << c.name;
        EXPECT_FALSE(recorder.state.errorMessage()) << c.name;
    }
}

TEST(ShortcutRecorderTest, savingAsksValidateAndKeepsARefusedCandidate) {
    Recorder recorder(T::commands, keys(49, M::function, "Space"));
    EXPECT_FALSE(recorder.state.saveEnabled());
    EXPECT_TRUE(recorder.state.clearEnabled());
    recorder.refusal = "The desktop already uses this shortcut. Choose another one.";
    recorder.press({commandK(), key(36, {}, "\r")});
    EXPECT_EQ(recorder.validated, std::vector<B>{keys(40, M::command, "K")});
    EXPECT_TRUE(recorder.saved.empty());
    EXPECT_EQ(recorder.state.candidate(), keys(40, M::command, "K"));
    EXPECT_EQ(recorder.state.errorMessage(), recorder.refusal);
    EXPECT_FALSE(recorder.state.saveEnabled());
    EXPECT_EQ(recorder.state.messageLine().kind, ShortcutCaptureState::MessageKind::error);
    // A new key clears the refusal; Return then saves it.
    recorder.refusal.reset();
    recorder.press({key(41, {.option = true}, ";"), key(76, {}, "\r")});
    EXPECT_EQ(recorder.saved, std::vector<B>{keys(41, M::option, ";")});
}

TEST(ShortcutRecorderTest, returnDoesNotSaveTheCurrentBindingAndEscapeCancels) {
    const B current = keys(40, M::command, "K");
    Recorder recorder(T::commands, current);
    recorder.press({commandK(), key(36, {}, "\r")});
    EXPECT_TRUE(recorder.saved.empty());
    EXPECT_EQ(recorder.state.errorMessage(), includeModifier);
    EXPECT_FALSE(recorder.state.candidate());
    recorder.press({key(53, {.command = true, .shift = true}, "")});
    EXPECT_EQ(recorder.cancels, 1);

    Recorder unset(T::meeting);
    EXPECT_FALSE(unset.state.clearEnabled());
    unset.state.clear();
    EXPECT_EQ(unset.state.candidate(), B::disabled());
    EXPECT_TRUE(unset.state.clearEnabled());
    EXPECT_FALSE(unset.state.saveEnabled()); // equals the current binding
}

} // namespace
} // namespace vell
