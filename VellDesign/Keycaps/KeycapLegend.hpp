#pragma once
// How a shortcut is shown: the gesture word, the key labels left to right and a one-line name.
// Pure; any thread.

#include <optional>
#include <string>
#include <vector>

namespace vell {
class DictationShortcutBinding;
}

namespace vell::design {

enum class KeycapGesture { hold, doubleTap, press };

// The Fn/Globe binding as this machine has it: the keyboard's own Fn key where it can be read
// (cap "fn", name "Fn/Globe"), or the key standing in for it on keyboards whose Fn never reaches
// the desktop. The application sets it once its hot keys know; any thread.
struct FunctionKeyLabel {
    std::string cap = "fn";
    std::string name = "Fn/Globe";
};
void setFunctionKeyLabel(FunctionKeyLabel label);
FunctionKeyLabel functionKeyLabel();

struct KeycapLegend {
    // "hold", "double-tap" or "press".
    std::string verb;
    // The modifier glyphs in the order fn ⌃ ⌥ ⇧ ⌘, then the key's own label.
    std::vector<std::string> caps;
    std::string textName;

    // "2×" for a double tap, else the verb.
    std::string visualVerb() const;
    // The verb, a space and the name: what menus and accessibility read.
    std::string sentence() const;
    friend bool operator==(const KeycapLegend&, const KeycapLegend&) = default;

    // No legend for a disabled binding.
    static std::optional<KeycapLegend> resolve(const DictationShortcutBinding& binding,
                                               KeycapGesture gesture);
};

// What the keycap row draws: the optional leading word and the keys, repeated for a double tap
// when asked (settings rows).
struct ShortcutKeycapsContent {
    std::optional<std::string> verbText;
    std::vector<std::string> keys;
    // The row is one accessibility element with this label (the plain sentence).
    std::string accessibilityLabel;
};
ShortcutKeycapsContent shortcutKeycapsContent(const KeycapLegend& legend, bool showsVerb,
                                              bool capitalizesVerb, bool repeatsCapsForDoubleTap);

} // namespace vell::design
