#pragma once

// One activation key with the modifiers that must be held, and the label shown for the key.
// The key code is stored data (the virtual key code the binding was recorded with); mapping it
// to this desktop's keys belongs to the hot-key layer.

#include "VellCore/Dictation/ActivationModifiers.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vell {

struct KeyboardShortcutBinding {
    std::uint32_t keyCode = 0;
    ActivationModifiers modifiers;
    // The key's printed name ("Space", "M").
    std::string keyLabel;

    // "fn" when Fn is held, then the glyphs for control, option, shift and command in that
    // order, a space after "fn", then the label: "⇧⌘Space", "fn Space", "Space".
    std::string displayName() const;

    friend bool operator==(const KeyboardShortcutBinding& a, const KeyboardShortcutBinding& b);
};

// {"keyCode": u32, "keyLabel": text, "modifiers": u8}; all three required.
void encode(JSONEncoder& encoder, const KeyboardShortcutBinding& binding);
void decode(const JSONDecoder& decoder, KeyboardShortcutBinding& binding);

} // namespace vell

template <> struct std::hash<vell::KeyboardShortcutBinding> {
    std::size_t operator()(const vell::KeyboardShortcutBinding& binding) const noexcept;
};
