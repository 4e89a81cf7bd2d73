#include "VellCore/Dictation/MeetingHotkeyChoice.hpp"

namespace vell {

std::string_view displayName(MeetingHotkeyChoice choice) {
    return choice == MeetingHotkeyChoice::commandShiftM ? "\u21E7\u2318M" : "\u2303\u2325M";
}

ActivationModifiers hotkeyModifiers(MeetingHotkeyChoice choice) {
    if (choice == MeetingHotkeyChoice::commandShiftM) {
        return {ActivationModifiers::command, ActivationModifiers::shift};
    }
    return {ActivationModifiers::control, ActivationModifiers::option};
}

} // namespace vell
