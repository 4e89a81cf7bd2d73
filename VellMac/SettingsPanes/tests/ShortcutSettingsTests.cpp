#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/SettingsPanes/ShortcutSettings.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using B = DictationShortcutBinding;
using M = ActivationModifiers;
using T = ShortcutEditorTarget;
namespace S = platform::SystemShortcutModifier;
using SystemShortcutConflicts::Outcome;

B keys(std::uint32_t code, M modifiers, std::string label) {
    return B::keyboard({code, modifiers, std::move(label)});
}

TEST(SystemShortcutConflictsTest, comparesKeyAndTheFourMainModifiers) {
    const KeyboardShortcutBinding controlSpace{49, M::control, "Space"};
    const struct {
        const char* name;
        platform::SystemShortcut system;
        KeyboardShortcutBinding candidate;
        Outcome outcome;
    } cases[] = {
        {"same key and modifiers", {49, S::control}, controlSpace, Outcome::usedBySystem},
        {"the candidate's Fn/Globe is ignored",
         {49, S::control},
         {49, {M::function, M::control}, "Space"},
         Outcome::usedBySystem},
        {"another modifier set",
         {49, S::control},
         {49, {M::control, M::shift}, "Space"},
         Outcome::free},
        {"other bits of the desktop's mask are ignored",
         {49, S::control | 0x800000 | 0x200000},
         controlSpace,
         Outcome::usedBySystem},
        {"Fn plus Space is Space alone",
         {49, 0},
         {49, M::function, "Space"},
         Outcome::usedBySystem},
        {"Fn plus Space against Super Space",
         {49, S::command},
         {49, M::function, "Space"},
         Outcome::free},
        {"another key", {40, S::control}, controlSpace, Outcome::free},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemShortcutConflicts::check(c.candidate, {c.system}, {}), c.outcome) << c.name;
    }
}

TEST(SystemShortcutConflictsTest, aFailedTrialRegistrationReservesTheKey) {
    std::vector<KeyboardShortcutBinding> tried;
    const KeyboardShortcutBinding cmdK{40, M::command, "K"};
    auto refuse = [&](const KeyboardShortcutBinding& b) {
        tried.push_back(b);
        return false;
    };
    EXPECT_EQ(SystemShortcutConflicts::check(cmdK, {}, refuse), Outcome::reserved);
    EXPECT_EQ(tried, std::vector<KeyboardShortcutBinding>{cmdK});
    // A match in the desktop's table decides without trying the key.
    EXPECT_EQ(SystemShortcutConflicts::check(cmdK, {{40, S::command}}, refuse),
              Outcome::usedBySystem);
    EXPECT_EQ(tried.size(), 1u);
    EXPECT_EQ(SystemShortcutConflicts::check(cmdK, {}, [](auto&) { return true; }), Outcome::free);
}

struct Editor {
    Editor()
        : settings(store),
          presenter({.settings = settings,
                     .readSystemShortcuts =
                         [this] {
                             ++reads;
                             return system;
                         },
                     .trialRegistration =
                         [this](const KeyboardShortcutBinding&) { return trialSucceeds; }}) {}

    InMemorySettingsStore store;
    AppSettings settings;
    ShortcutEditorPresenter presenter;
    std::vector<platform::SystemShortcut> system;
    bool trialSucceeds = true;
    int reads = 0;
};

TEST(ShortcutEditorTest, openingReadsTheDesktopAndSuspendsShortcutsUntilClosed) {
    Editor editor;
    int changes = 0;
    editor.presenter.targetChanged = [&] { ++changes; };
    editor.system = {{49, S::control}};
    editor.presenter.open(T::commands);
    EXPECT_TRUE(editor.settings.shortcutCaptureIsActive.get());
    EXPECT_EQ(editor.presenter.target, T::commands);
    EXPECT_EQ(editor.presenter.systemShortcuts, editor.system);
    editor.presenter.close();
    EXPECT_FALSE(editor.presenter.target);
    EXPECT_FALSE(editor.settings.shortcutCaptureIsActive.get());
    // Each opening reads the desktop afresh.
    editor.system.clear();
    editor.presenter.open(T::meeting);
    EXPECT_TRUE(editor.presenter.systemShortcuts.empty());
    EXPECT_EQ(editor.reads, 2);
    EXPECT_EQ(changes, 3);
}

TEST(ShortcutEditorTest, validation) {
    Editor editor;
    editor.system = {{49, S::control}};
    editor.presenter.open(T::commands);
    const struct {
        T target;
        B candidate;
        bool trialSucceeds;
        std::optional<std::string_view> message;
    } cases[] = {
        {T::commands, B::function(), true, ShortcutEditorPresenter::launcherNeedsModifiers},
        {T::commands, keys(49, M::function, "Space"), true, std::nullopt},
        {T::commands, keys(49, M::control, "Space"), true,
         SystemShortcutConflicts::usedBySystemMessage},
        {T::commands, keys(40, M::command, "K"), false, SystemShortcutConflicts::reservedMessage},
        {T::pushToTalk, B::function(), false, std::nullopt},
        {T::meeting, B::disabled(), false, std::nullopt},
    };
    for (const auto& c : cases) {
        editor.trialSucceeds = c.trialSucceeds;
        EXPECT_EQ(editor.presenter.validate(c.candidate, c.target),
                  c.message ? std::optional<std::string>(*c.message) : std::nullopt);
    }
}

TEST(ShortcutEditorTest, savingClearsTheCollidingBindingsAndStoresEveryChange) {
    const B fnM = keys(46, M::function, "M");
    const struct {
        const char* name;
        T target;
        B candidate;
        std::map<T, B> expected;
    } cases[] = {
        {"Fn alone for notetaking clears every other binding on Fn/Globe",
         T::meeting,
         B::function(),
         {{T::pushToTalk, B::disabled()},
          {T::recording, B::disabled()},
          {T::meeting, B::function()},
          {T::commands, B::disabled()}}},
        {"Fn alone for hands-free keeps push to talk",
         T::recording,
         B::function(),
         {{T::pushToTalk, B::function()},
          {T::recording, B::function()},
          {T::meeting, fnM},
          {T::commands, AppSettings::defaultCommandShortcut()}}},
        {"Fn plus a key for notetaking keeps both dictation bindings",
         T::meeting,
         keys(40, M::function, "K"),
         {{T::pushToTalk, B::function()},
          {T::recording, B::function()},
          {T::meeting, keys(40, M::function, "K")},
          {T::commands, AppSettings::defaultCommandShortcut()}}},
        {"Clear then Save stores disabled for the edited target only",
         T::commands,
         B::disabled(),
         {{T::pushToTalk, B::function()},
          {T::recording, B::function()},
          {T::meeting, fnM},
          {T::commands, B::disabled()}}},
    };
    for (const auto& c : cases) {
        Editor editor;
        ASSERT_TRUE(shortcutsAreDefault(editor.settings)) << c.name;
        editor.presenter.open(c.target);
        auto callbacks = editor.presenter.recorderCallbacks({});
        callbacks.onSave(c.candidate);
        for (const auto& [target, expected] : c.expected) {
            EXPECT_EQ(binding(editor.settings, target), expected) << c.name;
        }
        EXPECT_FALSE(editor.presenter.target) << c.name;
        EXPECT_FALSE(editor.settings.shortcutCaptureIsActive.get()) << c.name;
        // What was stored is what a new settings object reads back.
        AppSettings reread(editor.store);
        for (const auto& [target, expected] : c.expected) {
            EXPECT_EQ(binding(reread, target), expected) << c.name;
        }
    }
}

TEST(ShortcutEditorTest, cancelChangesNothing) {
    Editor editor;
    editor.presenter.open(T::pushToTalk);
    editor.presenter.recorderCallbacks({}).onCancel();
    EXPECT_TRUE(shortcutsAreDefault(editor.settings));
    EXPECT_FALSE(editor.settings.shortcutCaptureIsActive.get());
}

TEST(ShortcutRowsTest, rowTexts) {
    const auto ptt = shortcutRow(T::pushToTalk, B::function());
    EXPECT_EQ(ptt.title, "Push to talk");
    EXPECT_EQ(ptt.accessibilityLabel, "Change Push to talk shortcut");
    EXPECT_EQ(ptt.accessibilityValue, "hold Fn/Globe");
    const auto launcher = shortcutRow(T::commands, B::disabled());
    EXPECT_EQ(launcher.accessibilityLabel, "Change Launcher shortcut");
    EXPECT_EQ(launcher.faceText, "Not set");
    EXPECT_EQ(launcher.accessibilityValue, "Not set");
    EXPECT_FALSE(launcher.legend);
    EXPECT_EQ(shortcutRow(T::recording, B::function()).legend->verb, "double-tap");
}

TEST(ShortcutsPageTest, defaultsAndTheAccessibilityNote) {
    Editor editor;
    auto& settings = editor.settings;
    EXPECT_TRUE(shortcutsAreDefault(settings));
    // Only the label differs: changed.
    settings.commandShortcut = keys(49, M::function, "Spacebar");
    EXPECT_FALSE(shortcutsAreDefault(settings));
    settings.pushToTalkShortcut = B::disabled();
    settings.commandShortcut = keys(49, M::control, "Space");
    restoreDefaultShortcuts(settings);
    EXPECT_TRUE(shortcutsAreDefault(settings));
    AppSettings reread(editor.store);
    EXPECT_TRUE(shortcutsAreDefault(reread));

    EXPECT_TRUE(accessibilityNoteApplies(false, settings));
    EXPECT_FALSE(accessibilityNoteApplies(true, settings));
    for (T target : allShortcutEditorTargets) {
        binding(settings, target) = keys(40 + static_cast<int>(target), M::command, "K");
    }
    EXPECT_FALSE(accessibilityNoteApplies(false, settings));
    // Fn/Globe as a modifier of push to talk brings the note back.
    settings.pushToTalkShortcut = keys(40, {M::function, M::command}, "K");
    EXPECT_TRUE(accessibilityNoteApplies(false, settings));
}

} // namespace
} // namespace vell
