#pragma once

// The check of a new keyboard shortcut against the desktop's own shortcuts: a match in the
// desktop's keybindings on the same key and the same four main modifiers, then a trial
// registration of the shortcut as a global hot key. Main thread.

#include "VellCore/Dictation/KeyboardShortcutBinding.hpp"
#include "VellPlatform/ShortcutConflicts/SystemShortcuts.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::SystemShortcutConflicts {

using SystemShortcut = platform::SystemShortcut;

// Registers the shortcut as a global hot key and releases it at once; true when the desktop
// let the application have it.
using TrialRegistration = std::function<bool(const KeyboardShortcutBinding&)>;

// The comparison mask of the application's modifiers; Fn/Globe adds nothing.
std::uint64_t systemModifiers(ActivationModifiers modifiers);

enum class Outcome { free, usedBySystem, reserved };
Outcome check(const KeyboardShortcutBinding& candidate,
              const std::vector<SystemShortcut>& systemShortcuts,
              const TrialRegistration& trialRegistration);

inline constexpr std::string_view usedBySystemMessage =
    "The desktop already uses this shortcut. Choose another one.";
inline constexpr std::string_view reservedMessage =
    "This shortcut is reserved by the desktop or another app.";

} // namespace vell::SystemShortcutConflicts
