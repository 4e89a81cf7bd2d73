#include "VellMac/SettingsPanes/SystemShortcutConflicts.hpp"

namespace vell::SystemShortcutConflicts {

std::uint64_t systemModifiers(ActivationModifiers modifiers) {
    namespace M = platform::SystemShortcutModifier;
    std::uint64_t mask = 0;
    if (modifiers.contains(ActivationModifiers::shift)) {
        mask |= M::shift;
    }
    if (modifiers.contains(ActivationModifiers::control)) {
        mask |= M::control;
    }
    if (modifiers.contains(ActivationModifiers::option)) {
        mask |= M::option;
    }
    if (modifiers.contains(ActivationModifiers::command)) {
        mask |= M::command;
    }
    return mask;
}

Outcome check(const KeyboardShortcutBinding& candidate,
              const std::vector<SystemShortcut>& systemShortcuts,
              const TrialRegistration& trialRegistration) {
    const std::uint64_t mask = systemModifiers(candidate.modifiers);
    for (const SystemShortcut& shortcut : systemShortcuts) {
        if (shortcut.keyCode == candidate.keyCode &&
            (shortcut.modifiers & platform::SystemShortcutModifier::mainModifiers) == mask) {
            return Outcome::usedBySystem;
        }
    }
    // Without a way to try the key, nothing more can be known; the hot-key manager reports a
    // key it cannot take when it registers it.
    if (trialRegistration && !trialRegistration(candidate)) {
        return Outcome::reserved;
    }
    return Outcome::free;
}

} // namespace vell::SystemShortcutConflicts
