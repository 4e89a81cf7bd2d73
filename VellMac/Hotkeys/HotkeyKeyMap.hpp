#pragma once

// Stored bindings name keys by the virtual key codes they were recorded with; this is the one
// table that turns them into this desktop's keys (X key symbols) and modifier masks.
//
// The Fn (Globe) key alone is the keyboard's own Fn key where the kernel reports it and its
// device may be read; otherwise the Right Control key, which every PC keyboard has and no
// common desktop shortcut uses on its own. Fn held as the modifier of a shortcut becomes
// Super+Alt, since X11 has no Fn modifier. Pure; any thread.

#include "VellCore/Dictation/ActivationModifiers.hpp"
#include "VellCore/Dictation/KeyboardShortcutBinding.hpp"
#include "VellPlatform/GlobalHotkeys/GlobalHotkeys.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vell::HotkeyKeyMap {

// XK_Control_R.
inline constexpr std::uint32_t rightControlKeySymbol = 0xFFE4;
// The key the Fn (Globe) key stands for when no keyboard reports Fn.
inline constexpr std::uint32_t defaultActivationKeySymbol = rightControlKeySymbol;
inline constexpr std::string_view defaultActivationKeyName = "Right Ctrl";

// The key symbol of a stored key code; none for a code this desktop has no key for.
std::optional<std::uint32_t> keySymbol(std::uint32_t keyCode);
// The desktop's modifier mask for the stored modifiers.
std::uint32_t modifiers(ActivationModifiers modifiers);
std::optional<platform::HotkeyCombination> combination(const KeyboardShortcutBinding& binding);

} // namespace vell::HotkeyKeyMap
