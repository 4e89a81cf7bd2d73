#include "VellMac/TextDelivery/AccessibilityPasteMenuDispatcher.hpp"
#include "VellMac/TextDelivery/PasteShortcut.hpp"
#include "VellMac/TextDelivery/TextDeliveryRecords.hpp"
#include "VellMac/TextDelivery/UnicodeTypingDispatcher.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellPlatform/testing/Input/FakeKeyboardInput.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vell {
namespace {

TEST(TextInsertionValuePolicy, ReplacesUTF16RangesAndRefusesRangesOutsideTheValue) {
    struct Case {
        platform::TextRange range;
        std::string value;
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{3, 2}, "Hello world", "XY", "HelXY world"},
        {{0, 0}, "", "ü", "ü"},
        {{11, 0}, "Hello world", "!", "Hello world!"},
        {{10, 2}, "Hello world", "x", std::nullopt}, // past the end
        {{-1, 0}, "Hello", "x", std::nullopt},
        {{2, 0}, "😀a", "b", "😀ba"},        // an emoji counts two
        {{1, 0}, "😀a", "b", std::nullopt}, // inside the surrogate pair
        {{1, 1}, "日本語", "中", "日中語"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextInsertionValuePolicy::replacing(c.range, c.value, c.text), c.expected)
            << c.value << " " << c.range.location << "," << c.range.length;
    }
}

TEST(TextDeliveryClipboardDisposition, RawValuesReadBackAndUnknownOnesReadAsNothing) {
    for (const auto disposition :
         {TextDeliveryClipboardDisposition::untouched, TextDeliveryClipboardDisposition::restored,
          TextDeliveryClipboardDisposition::transcriptCopy,
          TextDeliveryClipboardDisposition::superseded, TextDeliveryClipboardDisposition::failed}) {
        EXPECT_EQ(clipboardDispositionFromRaw(rawValue(disposition)), disposition);
    }
    EXPECT_EQ(rawValue(TextDeliveryClipboardDisposition::transcriptCopy), "transcriptCopy");
    EXPECT_EQ(clipboardDispositionFromRaw("copy"), std::nullopt);
}

TEST(TextInsertionTarget, DiagnosticDetailWithoutDestination) {
    TextInsertionTarget target(42, std::nullopt);
    EXPECT_EQ(target.diagnosticDetail(), "input=unresolved classification=unknown focus=injected");
}

// MARK: - Paste keystroke

TEST(PasteShortcut, ChordUsesTheLayoutsVKeyAndShiftInTerminals) {
    platform::testing::FakeKeyboardInput input;
    using platform::KeyModifier::control;
    using platform::KeyModifier::shift;
    EXPECT_EQ(PasteShortcutKeyCodeResolver::current(input), 55);
    input.layout = {{U'v', 60}};
    EXPECT_EQ(PasteShortcutKeyCodeResolver::current(input), 60);
    input.layout.clear();
    EXPECT_EQ(PasteShortcutKeyCodeResolver::current(input),
              PasteShortcutKeyCodeResolver::usVKeyCode);

    const std::vector<platform::KeyEvent> plain{
        {37, true, control}, {60, true, control}, {60, false, control}, {37, false, 0}};
    EXPECT_EQ(pasteChord(input, 60, false), plain);
    const std::vector<platform::KeyEvent> terminal{
        {37, true, control},          {50, true, control | shift}, {60, true, control | shift},
        {60, false, control | shift}, {50, false, control},        {37, false, 0}};
    EXPECT_EQ(pasteChord(input, 60, true), terminal);
}

TEST(PasteShortcut, TerminalEmulatorsAreKnownByTheirApplicationIDs) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"org.gnome.Terminal", true}, {"konsole", true},  {"XTerm", true},       {"kitty", true},
        {"org.gnome.gedit", false},   {"firefox", false}, {std::nullopt, false},
    };
    for (const auto& [id, terminal] : cases) {
        EXPECT_EQ(isTerminalEmulator(id), terminal) << id.value_or("(none)");
    }
}

// MARK: - Unicode typing

struct TypingRig {
    std::vector<std::u16string> posted;
    std::map<int, bool> modifiersHeldBeforePair; // pair index → held
    int pairsChecked = 0;
    bool makePairs = true;

    ProcessTargetedUnicodeEventDispatcher dispatcher(int length = 20) {
        ProcessTargetedUnicodeEventDispatcher::Environment environment;
        environment.canPostEvents = [] { return true; };
        environment.isSecureEventInputEnabled = [] { return false; };
        environment.modifiersReleased = [this] {
            const bool held = modifiersHeldBeforePair[pairsChecked];
            ++pairsChecked;
            return !held;
        };
        environment.makeEventPair =
            [this](const std::u16string& chunk) -> std::optional<ProcessTargetedUnicodeEventPair> {
            if (!makePairs) {
                return std::nullopt;
            }
            return ProcessTargetedUnicodeEventPair{
                {[this, chunk](std::int32_t) { posted.push_back(chunk); }}, {[](std::int32_t) {}}};
        };
        return ProcessTargetedUnicodeEventDispatcher(length, std::move(environment));
    }
};

TEST(ProcessTargetedUnicodeEventDispatcher, ChunksNeverSplitASurrogatePair) {
    TypingRig rig;
    const auto dispatcher = rig.dispatcher();
    const auto lengths = [&](const std::string& text) {
        std::vector<std::size_t> result;
        for (const auto& chunk : dispatcher.utf16Chunks(text)) {
            result.push_back(chunk.size());
        }
        return result;
    };
    EXPECT_EQ(lengths(std::string(45, 'a')), (std::vector<std::size_t>{20, 20, 5}));
    EXPECT_EQ(lengths(std::string(19, 'a') + "😀b"), (std::vector<std::size_t>{19, 3}));
    EXPECT_EQ(lengths(""), std::vector<std::size_t>{});
    EXPECT_EQ(lengths("äöü 日本 😀"), (std::vector<std::size_t>{9}));
}

TEST(ProcessTargetedUnicodeEventDispatcher, StopsAtThePairBoundaryWhereTypingIsNoLongerSafe) {
    struct Case {
        std::string name;
        std::int32_t pid;
        std::string text;
        int heldBeforePair; // -1: never
        bool makePairs;
        TextDispatchOutcome outcome;
        std::size_t posted;
    };
    const Case cases[] = {
        {"all typed", 7, std::string(45, 'a'), -1, true, TextDispatchOutcome::dispatched, 3},
        {"shift before the first", 7, std::string(45, 'a'), 0, true,
         TextDispatchOutcome::notDispatched, 0},
        {"shift before the second", 7, std::string(45, 'a'), 1, true,
         TextDispatchOutcome::indeterminate, 1},
        {"no process", 0, "abc", -1, true, TextDispatchOutcome::notDispatched, 0},
        {"empty text", 7, "", -1, true, TextDispatchOutcome::notDispatched, 0},
        {"no events", 7, "abc", -1, false, TextDispatchOutcome::notDispatched, 0},
    };
    for (const Case& c : cases) {
        TypingRig rig;
        rig.makePairs = c.makePairs;
        if (c.heldBeforePair >= 0) {
            rig.modifiersHeldBeforePair[c.heldBeforePair] = true;
        }
        EXPECT_EQ(rig.dispatcher().dispatch(c.text, c.pid, [] { return true; }), c.outcome)
            << c.name;
        EXPECT_EQ(rig.posted.size(), c.posted) << c.name;
    }
}

// MARK: - Menu search

struct MenuTree {
    struct Item {
        std::vector<std::string> children;
        std::optional<std::string> character;
        std::optional<int> key;
        std::optional<int> modifiers;
        std::optional<bool> enabled;
    };
    std::map<std::string, Item> items;
    std::vector<std::string> pressed;
    std::vector<std::string> visited;
    bool canPress = true;
    platform::AccessibilityResult pressResult = platform::AccessibilityResult::success;

    AccessibilityPasteMenuDispatcher::Environment<std::string> environment() {
        AccessibilityPasteMenuDispatcher::Environment<std::string> e;
        e.children = [this](const std::string& id) { return items[id].children; };
        e.commandCharacter = [this](const std::string& id) {
            visited.push_back(id);
            return items[id].character;
        };
        e.commandVirtualKey = [this](const std::string& id) { return items[id].key; };
        e.commandModifiers = [this](const std::string& id) { return items[id].modifiers; };
        e.isEnabled = [this](const std::string& id) { return items[id].enabled; };
        e.canPerformPress = [this](const std::string&) { return canPress; };
        e.performPress = [this](const std::string& id) {
            pressed.push_back(id);
            return pressResult;
        };
        e.pasteVirtualKeyCode = 55;
        return e;
    }
};

MenuTree::Item menu(std::vector<std::string> children) {
    return {std::move(children), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

TEST(AccessibilityPasteMenuDispatcher, FindsTheEnabledControlVItemLastChildFirst) {
    struct Case {
        std::string name;
        std::map<std::string, MenuTree::Item> items;
        std::optional<std::string> pressed;
    };
    const MenuTree::Item bar{{"file", "edit"}, {}, {}, {}, {}};
    const Case cases[] = {
        {"lower-case v",
         {{"bar", bar}, {"edit", menu({"paste"})}, {"paste", {{}, "v", {}, 0, true}}},
         "paste"},
        {"upper-case V",
         {{"bar", bar}, {"edit", menu({"paste"})}, {"paste", {{}, "V", {}, 0, true}}},
         "paste"},
        {"by key code",
         {{"bar", bar}, {"edit", menu({"paste"})}, {"paste", {{}, std::nullopt, 55, 0, true}}},
         "paste"},
        {"with more modifiers passed over",
         {{"bar", bar}, {"edit", menu({"paste"})}, {"paste", {{}, "v", {}, 3, true}}},
         std::nullopt},
        {"disabled item passed over but its children searched",
         {{"bar", bar},
          {"edit", menu({"paste"})},
          {"paste", {{"inner"}, "v", {}, 0, false}},
          {"inner", {{}, "v", {}, 0, true}}},
         "inner"},
        {"enabled unknown",
         {{"bar", bar}, {"edit", menu({"paste"})}, {"paste", {{}, "v", {}, 0, std::nullopt}}},
         std::nullopt},
        {"right-most menu wins",
         {{"bar", bar},
          {"file", menu({"left"})},
          {"edit", menu({"right"})},
          {"left", {{}, "v", {}, 0, true}},
          {"right", {{}, "v", {}, 0, true}}},
         "right"},
    };
    for (const Case& c : cases) {
        MenuTree tree;
        tree.items = c.items;
        ManualClock clock;
        const auto outcome = AccessibilityPasteMenuDispatcher::dispatch<std::string>(
            "bar", tree.environment(), 128, clock);
        EXPECT_EQ(outcome,
                  c.pressed ? TextDispatchOutcome::dispatched : TextDispatchOutcome::notDispatched)
            << c.name;
        EXPECT_EQ(tree.pressed,
                  c.pressed ? std::vector<std::string>{*c.pressed} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(AccessibilityPasteMenuDispatcher, BoundsAndPressResults) {
    struct Case {
        std::string name;
        int fillers; // items examined before the paste item
        int maximum;
        bool canPress;
        platform::AccessibilityResult press;
        TextDispatchOutcome outcome;
    };
    const Case cases[] = {
        {"found", 3, 128, true, platform::AccessibilityResult::success,
         TextDispatchOutcome::dispatched},
        {"128 before it", 127, 128, true, platform::AccessibilityResult::success,
         TextDispatchOutcome::notDispatched},
        {"no maximum", 0, 0, true, platform::AccessibilityResult::success,
         TextDispatchOutcome::notDispatched},
        {"validation fails at press", 3, 128, false, platform::AccessibilityResult::success,
         TextDispatchOutcome::notDispatched},
        {"request not completed", 3, 128, true, platform::AccessibilityResult::cannotComplete,
         TextDispatchOutcome::indeterminate},
        {"general failure is not a paste", 3, 128, true, platform::AccessibilityResult::failure,
         TextDispatchOutcome::notDispatched},
        {"refused", 3, 128, true, platform::AccessibilityResult::other,
         TextDispatchOutcome::notDispatched},
    };
    for (const Case& c : cases) {
        MenuTree tree;
        // A chain root → f1 → … → fN → paste, so N+1 elements come before the item.
        std::string parent = "root";
        for (int i = 0; i < c.fillers; ++i) {
            const std::string id = "f" + std::to_string(i);
            tree.items[parent].children = {id};
            parent = id;
        }
        tree.items[parent].children = {"paste"};
        tree.items["paste"] = {{}, "v", {}, 0, true};
        tree.canPress = c.canPress;
        tree.pressResult = c.press;
        ManualClock clock;
        EXPECT_EQ(AccessibilityPasteMenuDispatcher::dispatch<std::string>(
                      "root", tree.environment(), c.maximum, clock),
                  c.outcome)
            << c.name;
    }
}

} // namespace
} // namespace vell
