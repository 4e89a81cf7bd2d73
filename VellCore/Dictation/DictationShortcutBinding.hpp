#pragma once

// What starts one activation target: a keyboard shortcut, the Fn (Globe) key alone (through
// its hold and double-tap gestures), or nothing.

#include "VellCore/Dictation/KeyboardShortcutBinding.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace vell {

class DictationShortcutBinding {
public:
    enum class Case { keyboard, function, disabled };

    // No key.
    DictationShortcutBinding() : DictationShortcutBinding(Case::disabled) {}

    static DictationShortcutBinding keyboard(KeyboardShortcutBinding shortcut) {
        return DictationShortcutBinding(Case::keyboard, std::move(shortcut));
    }
    static DictationShortcutBinding function() { return DictationShortcutBinding(Case::function); }
    static DictationShortcutBinding disabled() { return DictationShortcutBinding(Case::disabled); }

    Case bindingCase() const { return case_; }
    // True for the Fn key alone; a keyboard shortcut that holds Fn answers false.
    bool usesFunctionKey() const { return case_ == Case::function; }
    // The shortcut of `keyboard`; absent for the other cases.
    const std::optional<KeyboardShortcutBinding>& keyboardShortcut() const { return shortcut_; }

    // Symmetric. Nothing collides with `disabled`; two Fn bindings share the key through the two
    // gestures; Fn collides with a shortcut that holds Fn; two shortcuts collide when equal.
    bool conflictsForCapture(const DictationShortcutBinding& other) const;

    friend bool operator==(const DictationShortcutBinding&,
                           const DictationShortcutBinding&) = default;

private:
    explicit DictationShortcutBinding(Case bindingCase,
                                      std::optional<KeyboardShortcutBinding> shortcut = {})
        : case_(bindingCase), shortcut_(std::move(shortcut)) {}

    Case case_;
    std::optional<KeyboardShortcutBinding> shortcut_;
};

// {"keyboard":{"_0":{...}}}, {"function":{}} or {"disabled":{}}. Reading ignores other keys and
// fails unless exactly one of the three is present.
void encode(JSONEncoder& encoder, const DictationShortcutBinding& binding);
void decode(const JSONDecoder& decoder, DictationShortcutBinding& binding);

} // namespace vell

template <> struct std::hash<vell::DictationShortcutBinding> {
    std::size_t operator()(const vell::DictationShortcutBinding& binding) const noexcept;
};
