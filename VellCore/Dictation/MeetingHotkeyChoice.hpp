#pragma once

// The fixed meeting hot-key choices that bindings replaced: M (key code 46) with exactly the
// modifiers of the choice.

#include "VellCore/Dictation/ActivationModifiers.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"

#include <cstdint>
#include <string_view>

namespace vell {

enum class MeetingHotkeyChoice { commandShiftM, controlOptionM };

template <> struct RawValues<MeetingHotkeyChoice> {
    static constexpr std::pair<MeetingHotkeyChoice, std::string_view> table[] = {
        {MeetingHotkeyChoice::commandShiftM, "command-shift-m"},
        {MeetingHotkeyChoice::controlOptionM, "control-option-m"}};
};

inline constexpr std::uint16_t meetingHotkeyKeyCode = 46;

inline std::string_view id(MeetingHotkeyChoice choice) {
    return rawValue(choice);
}
std::string_view displayName(MeetingHotkeyChoice choice);
// Command with shift (raw 3), or control with option (raw 12).
ActivationModifiers hotkeyModifiers(MeetingHotkeyChoice choice);

} // namespace vell
