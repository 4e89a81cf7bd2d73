#include "VellCore/Dictation/HotkeyChoice.hpp"

namespace vell {

namespace {
constexpr std::uint32_t spaceKeyCode = 49;
}

std::string_view displayName(HotkeyChoice choice) {
    switch (choice) {
    case HotkeyChoice::function:
        return "Double-tap Fn/Globe";
    case HotkeyChoice::commandShiftSpace:
        return "\u2318\u21E7Space";
    case HotkeyChoice::optionSpace:
        return "\u2325Space";
    case HotkeyChoice::disabled:
        return "Off";
    }
    return {};
}

DictationShortcutBinding shortcutBinding(HotkeyChoice choice) {
    switch (choice) {
    case HotkeyChoice::function:
        return DictationShortcutBinding::function();
    case HotkeyChoice::commandShiftSpace:
        return DictationShortcutBinding::keyboard(
            {spaceKeyCode, {ActivationModifiers::command, ActivationModifiers::shift}, "Space"});
    case HotkeyChoice::optionSpace:
        return DictationShortcutBinding::keyboard(
            {spaceKeyCode, ActivationModifiers::option, "Space"});
    case HotkeyChoice::disabled:
        break;
    }
    return DictationShortcutBinding::disabled();
}

} // namespace vell
